#include "platform/linux/InotifyFolderWatcher.h"

#include "files/ScreenshotManager.h"

#include "FakeClock.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"
#include "ScreenshotFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Event = platform::FolderWatcher::Event;
using Events = platform::FolderWatcher::Events;

Q_DECLARE_METATYPE(Events)

namespace {

void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.write(bytes);
}

// Reads what the kernel has queued: inotify events are queued before the call that causes them returns.
void deliverQueued() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The real folder watch on a temporary folder. Events come through the event loop, so each check waits for the
// action; a change that must not be reported is checked once the event loop has read what the kernel queued.
class tst_InotifyFolderWatcher : public QObject {
    Q_OBJECT

    struct Watched {
        QTemporaryDir root;
        QString folder = root.filePath(QStringLiteral("watched"));
        platform::linux_::InotifyFolderWatcher watcher;
        QObject owner;
        int runs = 0;
        std::unique_ptr<platform::FolderWatch> watch;

        explicit Watched(Events events) {
            QDir().mkdir(folder);
            touch(folder + QStringLiteral("/existing"));
            watch = watcher.start(folder, events, &owner, [this] { ++runs; });
        }
        QString entry(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
    };

private slots:
    void entryChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("file added") << "add";
        QTest::newRow("file written and closed") << "write";
        QTest::newRow("file deleted") << "delete";
        QTest::newRow("file renamed inside") << "rename";
        QTest::newRow("folder added") << "mkdir";
    }
    void entryChanges() {
        QFETCH(QString, change);
        Watched w(Event::write);
        QVERIFY(w.watch);
        if (change == QLatin1String("add"))
            touch(w.entry("new"));
        else if (change == QLatin1String("write"))
            touch(w.entry("existing"), "more");
        else if (change == QLatin1String("delete"))
            QFile::remove(w.entry("existing"));
        else if (change == QLatin1String("rename"))
            QFile::rename(w.entry("existing"), w.entry("renamed"));
        else
            QDir().mkdir(w.entry("sub"));
        QTRY_VERIFY(w.runs > 0);
    }

    void folderItself_data() {
        QTest::addColumn<Events>("events");
        QTest::addColumn<bool>("reported");
        QTest::newRow("entries only") << Events(Event::write) << false;
        QTest::newRow("entries and the folder") << (Event::write | Event::rename | Event::remove) << true;
    }
    void folderItself() {
        QFETCH(Events, events);
        QFETCH(bool, reported);
        Watched w(events);
        const QString moved = w.root.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(w.folder, moved));
        if (reported)
            QTRY_COMPARE(w.runs, 1);
        // The kernel queued the event before the rename returned, and one turn of the event loop reads it.
        deliverQueued();
        QCOMPARE(w.runs, reported ? 1 : 0);
        // The watch follows the folder it opened: an entry added under the new name is still reported.
        touch(moved + QStringLiteral("/after"));
        QTRY_COMPARE(w.runs, reported ? 2 : 1);

        Watched deleted(events);
        QFile::remove(deleted.entry("existing"));
        QTRY_COMPARE(deleted.runs, 1);
        QVERIFY(QDir().rmdir(deleted.folder));
        if (reported)
            QTRY_COMPARE(deleted.runs, 2);
        deliverQueued();
        QCOMPARE(deleted.runs, reported ? 2 : 1);
    }

    void cannotStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
    }
    void cannotStart() {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("target"));
        if (kind == QLatin1String("file"))
            touch(path);
        platform::linux_::InotifyFolderWatcher watcher;
        QObject owner;
        QVERIFY(!watcher.start(path, Event::write, &owner, [] {}));
    }

    // After a cancel, or once the owner is gone, no action runs; a second watch on the folder shows the change
    // was delivered.
    void silencedWatches() {
        Watched w(Event::write);
        auto owner = std::make_unique<QObject>();
        int ownerlessRuns = 0;
        auto ownerless = w.watcher.start(w.folder, Event::write, owner.get(), [&] { ++ownerlessRuns; });
        int cancelledRuns = 0;
        auto cancelled = w.watcher.start(w.folder, Event::write, &w.owner, [&] { ++cancelledRuns; });
        cancelled->cancel();
        cancelled->cancel();
        owner.reset();

        touch(w.entry("new"));
        QTRY_VERIFY(w.runs > 0);
        QCOMPARE(ownerlessRuns, 0);
        QCOMPARE(cancelledRuns, 0);
    }

    // An owner may drop its watch from inside the watch's own action.
    void droppedFromItsOwnAction() {
        Watched w(Event::write);
        int runs = 0;
        std::unique_ptr<platform::FolderWatch> watch;
        watch = w.watcher.start(w.folder, Event::write, &w.owner, [&] {
            ++runs;
            watch.reset();
        });
        touch(w.entry("new"));
        QTRY_VERIFY(w.runs > 0);
        QCOMPARE(runs, 1);
        QVERIFY(!watch);
    }

    // A screenshot saved into the folder reaches the list through the real watch: made empty and filled
    // afterwards, as screenshot tools do, it comes in once, complete.
    void screenshotThroughTheRealWatch() {
        ScreenshotFolder folder;
        platform::linux_::InotifyFolderWatcher watcher;
        FakeScreenshotPreferences preferences(folder.path());
        FakePasteboard pasteboard;
        FakeClock clock;
        ScreenshotManager manager(watcher, preferences, pasteboard, clock);
        QVERIFY(manager.isWatching());

        const QString scratch = folder.writeImage(QStringLiteral("scratch.png"), QSize(32, 20));
        QFile in(scratch);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString name = QStringLiteral("Screenshot 2026-12-14 10-00-00.png");
        touch(folder.file(name), QByteArray());
        QTRY_VERIFY(clock.pendingCount() > 0);
        touch(folder.file(name), bytes);
        // The write's own event comes too; the file is read once, half a second after it was first seen.
        deliverQueued();
        clock.advance(ScreenshotManager::addDelay);
        deliverQueued();
        clock.advance(ScreenshotManager::addDelay);
        // The picture is read on a thread of the list's own.
        QTRY_VERIFY(!manager.isReading());
        QCOMPARE(manager.items().size(), 1);
        QCOMPARE(manager.items().first().url.fileName(), name);
        QCOMPARE(manager.unseenCount(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_InotifyFolderWatcher)
#include "tst_InotifyFolderWatcher.moc"
