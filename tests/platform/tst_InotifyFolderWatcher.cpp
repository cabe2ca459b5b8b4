#include "platform/linux/InotifyFolderWatcher.h"

#include "files/ScreenshotManager.h"

#include "FakeClock.h"
#include "FakePasteboard.h"
#include "InotifyCount.h"
#include "FakeScreenshotPreferences.h"
#include "ScreenshotFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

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

int openDescriptors() {
    return int(openDescriptorNames().size());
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
        // What the runs said: the names, in order, and how many asked for everything.
        QList<QByteArray> names;
        int everything = 0;
        std::unique_ptr<platform::FolderWatch> watch;

        explicit Watched(Events events) {
            QDir().mkdir(folder);
            touch(folder + QStringLiteral("/existing"));
            watch = watcher.start(folder, events, &owner, [this](const platform::FolderChanges& changes) {
                ++runs;
                names += changes.names;
                everything += changes.everything ? 1 : 0;
            });
        }
        QString entry(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
    };

private slots:
    // Each change of an entry is reported with the entry's name (both names of a rename), once however many events
    // it makes, and without asking for everything.
    void entryChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::newRow("file added") << "add" << QList<QByteArray>{"new"};
        QTest::newRow("file written and closed") << "write" << QList<QByteArray>{"existing"};
        QTest::newRow("file deleted") << "delete" << QList<QByteArray>{"existing"};
        QTest::newRow("file renamed inside") << "rename" << QList<QByteArray>{"existing", "renamed"};
        QTest::newRow("folder added") << "mkdir" << QList<QByteArray>{"sub"};
        QTest::newRow("name not valid UTF-8") << "latin1" << QList<QByteArray>{"caf\xe9"};
    }
    void entryChanges() {
        QFETCH(QString, change);
        QFETCH(QList<QByteArray>, names);
        Watched w(Event::write);
        QVERIFY(w.watch);
        if (change == QLatin1String("latin1"))
            ::close(
                ::open((QFile::encodeName(w.folder) + "/caf\xe9").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        else if (change == QLatin1String("add"))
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
        deliverQueued();
        QCOMPARE(w.names, names);
        QCOMPARE(w.everything, 0);
    }

    // The events of a big folder's entries are asked of the kernel off the calling thread (the main thread in the
    // program): asking marks every entry the kernel holds in memory, 80 ms and more for a million. Once they are in,
    // an entry written in place is reported; entries that come are reported from the start.
    void bigFolderEntryEventsAddedOffTheCallingThread() {
        QTemporaryDir root;
        const QString folder = root.path();
        for (int i = 0; i < 16'000; ++i)
            ::close(::open(QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)).constData(),
                           O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        platform::linux_::InotifyFolderWatcher watcher;
        QObject owner;
        QList<QByteArray> names;
        const auto watch = watcher.start(folder, Event::write, &owner,
                                         [&names](const platform::FolderChanges& changes) { names += changes.names; });
        QVERIFY(watch);
        const quint32 atStart = inotifyMaskOn(folder);
        QVERIFY(atStart & IN_CREATE);
        QVERIFY(!(atStart & IN_CLOSE_WRITE));
        touch(folder + QStringLiteral("/new"));
        QTRY_VERIFY(names.contains("new"));
        QTRY_VERIFY(inotifyMaskOn(folder) & IN_CLOSE_WRITE);
        touch(folder + QStringLiteral("/f5"), "more");
        QTRY_VERIFY(names.contains("f5"));
    }

    // More events than the kernel queues: the names that were lost cannot be told, so the run asks for everything.
    void lostEventsAskForEverything() {
        QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        QVERIFY(limit.open(QIODevice::ReadOnly));
        const int queued = limit.readAll().trimmed().toInt();
        if (queued <= 0 || queued > 100'000)
            QSKIP("the kernel queues too many events to fill here");
        Watched w(Event::write);
        // Nothing is read until all are made: each new empty file makes two events.
        for (int i = 0; i < queued / 2 + 10; ++i)
            touch(w.folder + QStringLiteral("/f%1").arg(i), {});
        QTRY_VERIFY(w.everything > 0);
    }

    // The folder going away is reported, also to a watch of its entries alone: they are gone from the path. A
    // folder moved away is no longer followed.
    void folderItself_data() {
        QTest::addColumn<Events>("events");
        QTest::newRow("entries only") << Events(Event::write);
        QTest::newRow("entries and the folder") << (Event::write | Event::rename | Event::remove);
    }
    void folderItself() {
        QFETCH(Events, events);
        Watched w(events);
        const QString moved = w.root.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(w.folder, moved));
        QTRY_VERIFY(w.runs > 0);
        QVERIFY(w.everything > 0);
        deliverQueued();
        const int runs = w.runs;
        touch(moved + QStringLiteral("/after"));
        deliverQueued();
        QCOMPARE(w.runs, runs);

        Watched deleted(events);
        QFile::remove(deleted.entry("existing"));
        QTRY_COMPARE(deleted.runs, 1);
        QVERIFY(QDir().rmdir(deleted.folder));
        QTRY_VERIFY(deleted.runs > 1);
    }

    // Whatever takes the folder's place, and however it comes back, the watch follows the path: the folder's
    // going is reported, its coming back too, and then the entries of what is at the path now. The folder is
    // root/p/q/watched; `gone` and `back` say what happens to it.
    void followsItsPath_data() {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("back");
        QTest::newRow("deleted") << "deleted"
                                 << "made again";
        QTest::newRow("renamed away") << "renamed"
                                      << "made again";
        QTest::newRow("renamed away and back") << "renamed"
                                               << "renamed back";
        QTest::newRow("replaced by a file") << "file"
                                            << "made again";
        QTest::newRow("replaced by a link to itself") << "loop"
                                                      << "made again";
        QTest::newRow("its parent deleted") << "parent deleted"
                                            << "made again";
        QTest::newRow("its parent renamed") << "parent renamed"
                                            << "made again";
        QTest::newRow("an ancestor renamed") << "ancestor renamed"
                                             << "made again";
        QTest::newRow("back as a link to another folder") << "deleted"
                                                          << "link";
        QTest::newRow("a link turned to another folder") << "link"
                                                         << "link";
        QTest::newRow("permissions removed") << "chmod"
                                             << "chmod back";
    }
    void followsItsPath() {
        QFETCH(QString, gone);
        QFETCH(QString, back);
        QTemporaryDir root;
        const QString p = root.filePath(QStringLiteral("p"));
        const QString q = p + QStringLiteral("/q");
        const QString folder = q + QStringLiteral("/watched");
        const QString away = root.filePath(QStringLiteral("away"));
        const QString other = root.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(other));
        if (gone == QLatin1String("link")) {
            // It starts as a link to a folder of its own.
            QVERIFY(QDir().rename(folder, away));
            QVERIFY(QFile::link(away, folder));
        }
        platform::linux_::InotifyFolderWatcher watcher;
        QObject owner;
        int runs = 0;
        const auto watch =
            watcher.start(folder, Event::write, &owner, [&runs](const platform::FolderChanges&) { ++runs; });
        QVERIFY(watch);
        touch(folder + QStringLiteral("/before"));
        QTRY_VERIFY(runs > 0);
        deliverQueued();

        int seen = runs;
        if (gone == QLatin1String("renamed")) {
            QVERIFY(QDir().rename(folder, away));
        } else if (gone == QLatin1String("parent deleted")) {
            QVERIFY(QDir(q).removeRecursively());
        } else if (gone == QLatin1String("parent renamed")) {
            QVERIFY(QDir().rename(q, away));
        } else if (gone == QLatin1String("ancestor renamed")) {
            QVERIFY(QDir().rename(p, away));
        } else if (gone == QLatin1String("chmod")) {
            QVERIFY(QFile::setPermissions(folder, {}));
        } else if (gone == QLatin1String("link")) {
            QVERIFY(QFile::remove(folder));
        } else {
            QVERIFY(QDir(folder).removeRecursively());
            if (gone == QLatin1String("file"))
                touch(folder);
            else if (gone == QLatin1String("loop"))
                QVERIFY(QFile::link(QStringLiteral("watched"), folder));
        }
        QTRY_VERIFY(runs > seen);
        deliverQueued();

        seen = runs;
        QString target = folder;
        if (back == QLatin1String("chmod back")) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            QFile::remove(folder);
            if (back == QLatin1String("renamed back")) {
                QVERIFY(QDir().mkpath(q));
                QVERIFY(QDir().rename(away, folder));
            } else if (back == QLatin1String("link")) {
                target = other;
                QVERIFY(QDir().mkpath(q));
                QVERIFY(QFile::link(other, folder));
            } else {
                QVERIFY(QDir().mkpath(folder));
            }
        }
        QTRY_VERIFY(runs > seen);
        deliverQueued();

        // What is at the path now is followed...
        seen = runs;
        touch(target + QStringLiteral("/after"));
        QTRY_VERIFY(runs > seen);
        // ...and nothing of the folder that was there before reaches the watch.
        const QString before = gone == QLatin1String("parent renamed")     ? away + QStringLiteral("/watched")
                               : gone == QLatin1String("ancestor renamed") ? away + QStringLiteral("/q/watched")
                                                                           : away;
        if (QFileInfo(before).isDir()) {
            deliverQueued();
            seen = runs;
            touch(before + QStringLiteral("/elsewhere"));
            deliverQueued();
            QCOMPARE(runs, seen);
        }
    }

    // A watch on a path where no folder is yet, or where a file is, waits for a folder there, through missing
    // parents too.
    void waitsForAFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
        QTest::newRow("missing with its parents") << "parents";
    }
    void waitsForAFolder() {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString path =
            root.filePath(kind == QLatin1String("parents") ? QStringLiteral("a/b/target") : QStringLiteral("target"));
        if (kind == QLatin1String("file"))
            touch(path);
        platform::linux_::InotifyFolderWatcher watcher;
        QObject owner;
        int runs = 0;
        const auto watch =
            watcher.start(path, Event::write, &owner, [&runs](const platform::FolderChanges&) { ++runs; });
        QVERIFY(watch);
        // Files beside it are nothing to the watch.
        touch(root.filePath(QStringLiteral("beside")));
        deliverQueued();
        QCOMPARE(runs, 0);
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        QTRY_VERIFY(runs > 0);
        deliverQueued();
        const int seen = runs;
        touch(path + QStringLiteral("/inside"));
        QTRY_VERIFY(runs > seen);
    }

    // A folder that goes and comes back a hundred times: every time the watch follows it, and it holds no more
    // descriptors or kernel watches at the end than at the start.
    void manyCyclesLeakNothing() {
        Watched w(Event::write);
        QFile::remove(w.entry("existing"));
        QTRY_VERIFY(w.runs > 0);
        deliverQueued();
        const int descriptors = openDescriptors();
        const int watches = inotifyWatches();
        QVERIFY(watches > 0);
        for (int cycle = 0; cycle < 100; ++cycle) {
            int seen = w.runs;
            QVERIFY(QDir().rmdir(w.folder));
            QTRY_VERIFY(w.runs > seen);
            seen = w.runs;
            QVERIFY(QDir().mkdir(w.folder));
            QTRY_VERIFY(w.runs > seen);
            deliverQueued();
            seen = w.runs;
            touch(w.entry("file"));
            QTRY_VERIFY(w.runs > seen);
            deliverQueued();
            seen = w.runs;
            QVERIFY(QFile::remove(w.entry("file")));
            QTRY_VERIFY(w.runs > seen);
            deliverQueued();
        }
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(inotifyWatches(), watches);
    }

    // After a cancel, or once the owner is gone, no action runs; a second watch on the folder shows the change
    // was delivered.
    void silencedWatches() {
        Watched w(Event::write);
        auto owner = std::make_unique<QObject>();
        int ownerlessRuns = 0;
        auto ownerless = w.watcher.start(w.folder, Event::write, owner.get(),
                                         [&](const platform::FolderChanges&) { ++ownerlessRuns; });
        int cancelledRuns = 0;
        auto cancelled =
            w.watcher.start(w.folder, Event::write, &w.owner, [&](const platform::FolderChanges&) { ++cancelledRuns; });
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
        watch = w.watcher.start(w.folder, Event::write, &w.owner, [&](const platform::FolderChanges&) {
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
        // The empty folder's first listing is in: a file it found would count as listed at start, not as arriving.
        QTRY_VERIFY(!manager.isReading());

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

    // Through the real watch: the screenshot folder deleted empties the list; made again with a new screenshot,
    // the list holds that one.
    void screenshotFolderComesBack() {
        ScreenshotFolder root;
        const QString folder = root.file(QStringLiteral("Shots"));
        QVERIFY(QDir().mkdir(folder));
        root.writeImage(QStringLiteral("Shots/Screenshot 1.png"));
        platform::linux_::InotifyFolderWatcher watcher;
        FakeScreenshotPreferences preferences(folder);
        FakePasteboard pasteboard;
        FakeClock clock;
        ScreenshotManager manager(watcher, preferences, pasteboard, clock);
        QTRY_COMPARE(manager.itemCount(), 1);

        QVERIFY(QDir(folder).removeRecursively());
        QTRY_COMPARE(manager.itemCount(), 0);
        QVERIFY(QDir().mkdir(folder));
        root.writeImage(QStringLiteral("Shots/Screenshot 2.png"));
        QTRY_VERIFY(clock.pendingCount() > 0);
        deliverQueued();
        clock.advance(ScreenshotManager::addDelay);
        QTRY_VERIFY(!manager.isReading());
        QCOMPARE(manager.itemCount(), 1);
        QCOMPARE(manager.items().first().url.fileName(), QStringLiteral("Screenshot 2.png"));
    }
};

QTEST_GUILESS_MAIN(tst_InotifyFolderWatcher)
#include "tst_InotifyFolderWatcher.moc"
