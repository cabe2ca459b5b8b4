#include "files/DownloadsManager.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/PosixFolderContents.h"

#include "FakeFileIcons.h"
#include "FakeFolderWatcher.h"

#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QDateTime base(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// Dates a file or folder `seconds` (and `milliseconds`) after `base`.
void dateAt(const QString& path, int seconds, int milliseconds = 0) {
    const timespec when = {time_t(base.addSecs(seconds).toSecsSinceEpoch()), long(milliseconds) * 1'000'000};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Writes a file modified at `base` plus `minutes`.
void writeAt(const QString& path, int minutes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.close();
    dateAt(path, minutes * 60);
}

// The real listing, counted: how often, and how often on the main thread. Held, a listing waits (0.3 s at most)
// until the test lets it go.
class CountedContents final : public platform::FolderContents {
public:
    std::optional<QList<platform::FolderEntry>> entries(const QString& folder) const override {
        ++calls;
        if (platform::isMainThread())
            ++onMainThread;
        if (held)
            gate.tryAcquire(1, 300);
        return real.entries(folder);
    }
    std::optional<platform::FolderEntry> entry(const QString& folder, const QByteArray& name) const override {
        ++entryCalls;
        if (platform::isMainThread())
            ++onMainThread;
        return real.entry(folder, name);
    }
    void hold() { held = true; }
    void letGo() {
        held = false;
        gate.release(1000);
    }

    mutable std::atomic_int calls = 0;
    mutable std::atomic_int entryCalls = 0;
    mutable std::atomic_int onMainThread = 0;

private:
    platform::linux_::PosixFolderContents real;
    std::atomic_bool held = false;
    mutable QSemaphore gate;
};

} // namespace

class tst_DownloadsManager : public QObject {
    Q_OBJECT

    struct World {
        QTemporaryDir root;
        QString folder = root.filePath(QStringLiteral("Downloads"));
        CountedContents contents;
        FakeFolderWatcher watcher;
        FakeFileIcons icons;
        std::unique_ptr<DownloadsManager> downloads;

        World() { QDir().mkdir(folder); }
        QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
        // Makes the list and waits for its first listing.
        DownloadsManager& start() {
            downloads = std::make_unique<DownloadsManager>(contents, watcher, icons, folder);
            settle();
            return *downloads;
        }
        // Waits until the listings that were started are in.
        void settle() {
            QVERIFY(QTest::qWaitFor([this] { return downloads->hasListed() && !downloads->isListing(); }, 30000));
        }
        // A folder event, and the listing it starts. Answers how many actions ran.
        int fire() {
            const int ran = watcher.fire(folder);
            settle();
            return ran;
        }
        int pathChanged() {
            const int ran = watcher.pathChanged(folder);
            settle();
            return ran;
        }
        QStringList names() const {
            QStringList list;
            for (const ShelfFile& file : downloads->files())
                list.append(file.name);
            return list;
        }
    };

private slots:
    void entryDate_data() {
        QTest::addColumn<std::optional<QDateTime>>("modified");
        QTest::addColumn<std::optional<QDateTime>>("created");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("modified") << std::optional(base) << std::optional(base.addDays(-1)) << base;
        QTest::newRow("created only") << std::optional<QDateTime>() << std::optional(base) << base;
        QTest::newRow("invalid modified") << std::optional(QDateTime()) << std::optional(base) << base;
        QTest::newRow("neither") << std::optional<QDateTime>() << std::optional<QDateTime>()
                                 << DownloadsManager::distantPast();
    }
    void entryDate() {
        QFETCH(std::optional<QDateTime>, modified);
        QFETCH(std::optional<QDateTime>, created);
        QFETCH(QDateTime, date);
        QCOMPARE(DownloadsManager::entryDate(modified, created), date);
    }

    // Of 100 entries the 80 newest, newest first; hidden entries left out, folders listed as entries; a new
    // download pushes the oldest out.
    void newest80() {
        World w;
        for (int i = 0; i < 100; ++i)
            writeAt(w.path(QStringLiteral("file %1.zip").arg(i, 3, 10, QLatin1Char('0'))), i);
        writeAt(w.path(QStringLiteral(".hidden")), 500);
        QDir().mkdir(w.path(QStringLiteral("Album")));
        dateAt(w.path(QStringLiteral("Album")), 99 * 60 + 30);
        w.start();
        QCOMPARE(w.downloads->fileCount(), 80);
        QCOMPARE(w.names().first(), QStringLiteral("Album"));
        QCOMPARE(w.names().at(1), QStringLiteral("file 099.zip"));
        QCOMPARE(w.names().last(), QStringLiteral("file 021.zip"));
        QVERIFY(!w.names().contains(QStringLiteral(".hidden")));
        QCOMPARE(w.downloads->files().at(1).timestamp, base.addSecs(99 * 60));
        QVERIFY(w.downloads->isWatching());

        writeAt(w.path(QStringLiteral("new.pdf")), 1000);
        QCOMPARE(w.fire(), 1);
        QCOMPARE(w.names().first(), QStringLiteral("new.pdf"));
        QCOMPARE(w.names().last(), QStringLiteral("file 022.zip"));
    }

    // Two downloads written within the same second: the later one is listed first. Each name is the later one
    // once, so the order the folder lists them in cannot decide it.
    void sameSecondNewestFirst_data() {
        QTest::addColumn<QString>("later");
        QTest::addColumn<QString>("earlier");
        QTest::newRow("a.zip later") << "a.zip"
                                     << "b.zip";
        QTest::newRow("b.zip later") << "b.zip"
                                     << "a.zip";
    }
    void sameSecondNewestFirst() {
        QFETCH(QString, later);
        QFETCH(QString, earlier);
        World w;
        writeAt(w.path(QStringLiteral("a.zip")), 0);
        writeAt(w.path(QStringLiteral("b.zip")), 0);
        dateAt(w.path(earlier), 60, 200);
        dateAt(w.path(later), 60, 700);
        w.start();
        QCOMPARE(w.names(), QStringList({later, earlier}));
        QCOMPARE(w.downloads->files().first().timestamp, base.addMSecs(60'700));
    }

    // A path keeps its id while it is listed. Once it has left the list its id is forgotten: a later file of the
    // same name is a new tile.
    void idsLastWhileListed() {
        World w;
        writeAt(w.path(QStringLiteral("a.txt")), 1);
        writeAt(w.path(QStringLiteral("b.txt")), 2);
        w.start();
        const QUuid a = w.downloads->files().last().id;
        const QUuid b = w.downloads->files().first().id;
        QVERIFY(a != b);
        w.fire();
        QCOMPARE(w.downloads->files().last().id, a);
        QCOMPARE(w.downloads->files().first().id, b);

        QFile::remove(w.path(QStringLiteral("a.txt")));
        w.fire();
        QCOMPARE(w.names(), QStringList{"b.txt"});
        QCOMPARE(w.downloads->files().first().id, b);
        writeAt(w.path(QStringLiteral("a.txt")), 3);
        w.fire();
        QCOMPARE(w.names(), QStringList({"a.txt", "b.txt"}));
        QVERIFY(w.downloads->files().first().id != a);
        QCOMPARE(w.downloads->files().last().id, b);
    }

    // Downloads arriving one by one over many listings push the oldest out of the list, and out of the ids: one
    // of them dated newest again comes back with a new id.
    void pushedOutPathsAreForgotten() {
        World w;
        for (int i = 0; i < DownloadsManager::listingLimit; ++i)
            writeAt(w.path(QStringLiteral("old %1").arg(i)), i);
        w.start();
        const QUuid oldest = w.downloads->files().last().id;
        QCOMPARE(w.names().last(), QStringLiteral("old 0"));
        for (int i = 0; i < 2 * DownloadsManager::listingLimit; ++i) {
            writeAt(w.path(QStringLiteral("new %1").arg(i)), 1000 + i);
            w.fire();
        }
        QVERIFY(!w.names().contains(QStringLiteral("old 0")));
        dateAt(w.path(QStringLiteral("old 0")), 100'000);
        w.fire();
        QCOMPARE(w.names().first(), QStringLiteral("old 0"));
        QVERIFY(w.downloads->files().first().id != oldest);
        QCOMPARE(w.downloads->fileCount(), DownloadsManager::listingLimit);
    }

    // A folder event costs the main thread only the change it brings: the folder is listed, dated and sorted on
    // another thread, and of the newest 80 only an entry that is new or was written since is read again (its size
    // and icon) on the main thread.
    void eventsCostOnlyTheirChange() {
        World w;
        for (int i = 0; i < 200; ++i)
            writeAt(w.path(QStringLiteral("file %1.zip").arg(i, 3, 10, QLatin1Char('0'))), i);
        w.start();
        QCOMPARE(w.downloads->fileCount(), DownloadsManager::listingLimit);
        QCOMPARE(w.icons.asked.size(), DownloadsManager::listingLimit);

        w.icons.asked.clear();
        writeAt(w.path(QStringLiteral("new.pdf")), 1000);
        w.fire();
        QCOMPARE(w.names().first(), QStringLiteral("new.pdf"));
        QCOMPARE(w.icons.asked, QStringList{w.path(QStringLiteral("new.pdf"))});

        // Written again: read again, and first now; the rest stand as they were.
        w.icons.asked.clear();
        const QUuid id = w.downloads->files().at(5).id;
        const QString rewritten = w.downloads->files().at(5).url.toLocalFile();
        QFile file(rewritten);
        QVERIFY(file.open(QIODevice::Append));
        file.write("more");
        file.close();
        dateAt(rewritten, 2000 * 60);
        w.fire();
        QCOMPARE(w.downloads->files().first().url.toLocalFile(), rewritten);
        QCOMPARE(w.downloads->files().first().id, id);
        QCOMPARE(w.downloads->files().first().size, 5);
        QCOMPARE(w.icons.asked, QStringList{rewritten});

        QVERIFY(w.contents.calls >= 3);
        QCOMPARE(w.contents.onMainThread.load(), 0);
    }

    // A folder event that names its entries has those alone looked at: the folder is not listed again, and the list
    // follows what the names say, also when more of the newest entries go than the list's thread keeps beyond the
    // 80 (then the folder is listed once more, and the list is still the newest 80). Each step is checked against
    // the newest 80 by date, as a listing of the folder gives them.
    void namedEventsFollowTheFolder() {
        World w;
        const int count = DownloadsManager::keptLimit + 200;
        for (int i = 0; i < count; ++i)
            writeAt(w.path(QStringLiteral("f%1").arg(i)), i);
        w.start();
        QCOMPARE(w.contents.calls.load(), 1);
        int next = count;
        const auto newest80 = [&w] {
            QFileInfoList infos = QDir(w.folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Time);
            QStringList list;
            for (qsizetype i = 0; i < std::min<qsizetype>(infos.size(), DownloadsManager::listingLimit); ++i)
                list.append(infos[i].fileName());
            return list;
        };
        const auto named = [&w](const QList<QByteArray>& names) {
            QCOMPARE(w.watcher.fire(w.folder, names), 1);
            w.settle();
        };

        // New, hidden, rewritten newest, rewritten to an older date than any kept, renamed.
        writeAt(w.path(QStringLiteral("new.zip")), next++);
        writeAt(w.path(QStringLiteral(".partial")), next++);
        named({"new.zip", ".partial"});
        QCOMPARE(w.names(), newest80());
        QCOMPARE(w.names().first(), QStringLiteral("new.zip"));
        writeAt(w.path(QStringLiteral("f10")), next++);
        writeAt(w.path(QStringLiteral("f%1").arg(count - 1)), -10);
        QVERIFY(QFile::rename(w.path(QStringLiteral("f%1").arg(count - 2)), w.path(QStringLiteral("renamed"))));
        named(
            {"f10", QByteArray::number(count - 1).prepend('f'), QByteArray::number(count - 2).prepend('f'), "renamed"});
        QCOMPARE(w.names(), newest80());
        QCOMPARE(w.names().first(), QStringLiteral("f10"));
        QVERIFY(!w.names().contains(QStringLiteral("f%1").arg(count - 1)));
        QCOMPARE(w.contents.calls.load(), 1);
        QCOMPARE(w.contents.onMainThread.load(), 0);

        // The newest deleted, a few names per event, until fewer than 80 of the kept ones are left.
        while (w.contents.calls.load() == 1) {
            QList<QByteArray> names;
            for (const QString& name : w.names().mid(0, 7)) {
                QVERIFY(QFile::remove(w.path(name)));
                names.append(name.toUtf8());
            }
            named(names);
            QCOMPARE(w.names(), newest80());
        }
        QCOMPARE(w.contents.calls.load(), 2);
        QCOMPARE(w.downloads->fileCount(), DownloadsManager::listingLimit);
    }

    // Events that come while the folder is being listed make one more listing, not one each; the list ends as the
    // folder is.
    void burstOfEvents() {
        World w;
        writeAt(w.path(QStringLiteral("first.zip")), 0);
        w.start();
        w.contents.calls = 0;
        w.contents.hold();
        for (int i = 0; i < 10; ++i) {
            writeAt(w.path(QStringLiteral("burst %1.zip").arg(i)), 1 + i);
            w.watcher.fire(w.folder);
        }
        w.contents.letGo();
        w.settle();
        QCOMPARE(w.contents.calls.load(), 2);
        QCOMPARE(w.downloads->fileCount(), 11);
        QCOMPARE(w.names().first(), QStringLiteral("burst 9.zip"));
    }

    void noFolder() {
        platform::linux_::PosixFolderContents contents;
        FakeFolderWatcher watcher;
        FakeFileIcons icons;
        DownloadsManager downloads(contents, watcher, icons, std::nullopt);
        QVERIFY(downloads.files().isEmpty());
        QVERIFY(!downloads.isWatching());
        QVERIFY(watcher.watches().isEmpty());
    }

    // The folder goes in one of several ways: the list empties; a folder back at the path is listed.
    void folderGoesAndComesBack_data() {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("back");
        QTest::newRow("deleted") << "deleted"
                                 << "made again";
        QTest::newRow("renamed away") << "renamed"
                                      << "made again";
        QTest::newRow("replaced by a file") << "file"
                                            << "made again";
        QTest::newRow("replaced by a link to itself") << "loop"
                                                      << "made again";
        QTest::newRow("back as a link to another folder") << "deleted"
                                                          << "link";
    }
    void folderGoesAndComesBack() {
        QFETCH(QString, gone);
        QFETCH(QString, back);
        World w;
        writeAt(w.path(QStringLiteral("old.zip")), 1);
        w.start();
        QCOMPARE(w.names(), QStringList{"old.zip"});

        if (gone == QLatin1String("renamed")) {
            QVERIFY(QDir().rename(w.folder, w.root.filePath(QStringLiteral("away"))));
        } else {
            QVERIFY(QDir(w.folder).removeRecursively());
            if (gone == QLatin1String("file"))
                writeAt(w.folder, 1);
            else if (gone == QLatin1String("loop"))
                QVERIFY(QFile::link(QStringLiteral("Downloads"), w.folder));
        }
        QCOMPARE(w.pathChanged(), 1);
        QVERIFY(w.names().isEmpty());

        QFile::remove(w.folder);
        QString target = w.folder;
        if (back == QLatin1String("link")) {
            target = w.root.filePath(QStringLiteral("other"));
            QVERIFY(QFile::link(target, w.folder));
        }
        QVERIFY(QDir().mkpath(target));
        writeAt(target + QStringLiteral("/new.zip"), 2);
        QCOMPARE(w.pathChanged(), 1);
        QCOMPARE(w.names(), QStringList{"new.zip"});
        QCOMPARE(w.downloads->files().first().url, QUrl::fromLocalFile(w.path(QStringLiteral("new.zip"))));
    }

    // Through the real watch: a new download appears, the folder deleted empties the list, and a folder made again
    // at its path is listed and followed.
    void folderDeletedThroughTheRealWatch() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Downloads"));
        QDir().mkdir(folder);
        platform::linux_::PosixFolderContents contents;
        platform::linux_::InotifyFolderWatcher watcher;
        FakeFileIcons icons;
        DownloadsManager downloads(contents, watcher, icons, folder);
        QVERIFY(downloads.isWatching());
        writeAt(folder + QStringLiteral("/setup.iso"), 1);
        QTRY_COMPARE(downloads.fileCount(), 1);

        QVERIFY(QDir(folder).removeRecursively());
        QTRY_COMPARE(downloads.fileCount(), 0);
        QDir().mkdir(folder);
        QTRY_VERIFY(downloads.isWatching());
        writeAt(folder + QStringLiteral("/again.iso"), 2);
        QTRY_COMPARE(downloads.fileCount(), 1);
        QCOMPARE(downloads.files().first().name, QStringLiteral("again.iso"));
        writeAt(folder + QStringLiteral("/later.iso"), 3);
        QTRY_COMPARE(downloads.fileCount(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_DownloadsManager)
#include "tst_DownloadsManager.moc"
