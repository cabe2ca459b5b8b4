#include "files/FileShelfViewModel.h"
#include "base/NotificationCenter.h"

#include "FakeClock.h"
#include "PanelWorld.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Source = FileShelfViewModel::Source;

class tst_FileShelfViewModel : public QObject {
    Q_OBJECT

    // The tab's view-model over a shelf and a Downloads folder of its own; the folder holds "setup.iso" and
    // "notes.pdf" unless the test empties it.
    struct Tab {
        QTemporaryDir dir;
        FakeClock clock;
        PanelWorld world{clock};
        FileShelfViewModel vm;

        Tab() {
            QDir().mkdir(dir.filePath(QStringLiteral("Downloads")));
            world.downloadsFolder = downloadsPath();
            write(QStringLiteral("setup.iso"));
            write(QStringLiteral("notes.pdf"));
            vm.setShelf(&world.fileShelf);
            vm.setDownloads(&world.downloads);
            vm.setFileActions(&world.fileActions);
            vm.setNotificationCenter(&world.center);
        }
        QString downloadsPath() const { return dir.filePath(QStringLiteral("Downloads")); }
        void write(const QString& name) const {
            QFile file(downloadsPath() + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write("data");
        }
        QUrl shelfUrl(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
        QStringList names() const {
            QStringList list;
            for (const ShelfFile& file : vm.files()->files())
                list.append(file.name);
            std::sort(list.begin(), list.end());
            return list;
        }
        QString idAt(int row) const { return vm.files()->index(row).data(ShelfFileListModel::IdRole).toString(); }
        // Waits until the Downloads list, once made, has taken the listings it started.
        void settle() {
            QVERIFY(QTest::qWaitFor(
                [this] {
                    return !world.downloadsList ||
                           (world.downloadsList->hasListed() && !world.downloadsList->isListing());
                },
                30000));
        }
    };

private slots:
    // The tab opens on the shelf; the Downloads folder is read only once Downloads is chosen, and then only once.
    void downloadsMadeOnFirstSelection() {
        Tab t;
        t.world.fileShelf.addFile(t.shelfUrl(QStringLiteral("report.pdf")));
        QCOMPARE(t.vm.source(), Source::shelf);
        QCOMPARE(t.names(), QStringList{"report.pdf"});
        QVERIFY(!t.world.downloads.isMade());
        QVERIFY(t.world.folderWatcher.watches().isEmpty());

        t.vm.selectSource(Source::downloads);

        t.settle();
        QVERIFY(t.world.downloads.isMade());
        QCOMPARE(t.names(), QStringList({"notes.pdf", "setup.iso"}));
        QCOMPARE(t.world.folderWatcher.watches().size(), 1);

        t.vm.selectSource(Source::shelf);
        QCOMPARE(t.names(), QStringList{"report.pdf"});
        // A new view (the tab shown again) starts on the shelf and finds the list already made.
        FileShelfViewModel again;
        again.setShelf(&t.world.fileShelf);
        again.setDownloads(&t.world.downloads);
        QCOMPARE(again.source(), Source::shelf);
        again.selectSource(int(Source::downloads));
        t.settle();
        QCOMPARE(again.files()->rowCount(), 2);
        QCOMPARE(t.world.folderWatcher.watches().size(), 1);
    }

    // What the header and the empty state show for each list, empty or not.
    void headerAndEmptyState_data() {
        QTest::addColumn<Source>("source");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("clearAll");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        const QString shelfLine = QStringLiteral("Drag from your file manager, desktop, anywhere");
        const QString downloadsLine = QStringLiteral("New downloads will appear here automatically");
        QTest::newRow("empty shelf") << Source::shelf << true << false << "tray.and.arrow.down"
                                     << "Drop files here" << shelfLine;
        QTest::newRow("shelf with a file") << Source::shelf << false << true << "tray.and.arrow.down"
                                           << "Drop files here" << shelfLine;
        QTest::newRow("empty Downloads") << Source::downloads << true << false << "arrow.down.circle"
                                         << "Downloads is empty" << downloadsLine;
        QTest::newRow("Downloads with files") << Source::downloads << false << false << "arrow.down.circle"
                                              << "Downloads is empty" << downloadsLine;
    }
    void headerAndEmptyState() {
        QFETCH(Source, source);
        QFETCH(bool, empty);
        QFETCH(bool, clearAll);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, line);
        Tab t;
        if (empty)
            QVERIFY(QDir(t.downloadsPath()).removeRecursively() && QDir().mkdir(t.downloadsPath()));
        else
            t.world.fileShelf.addFile(t.shelfUrl(QStringLiteral("report.pdf")));
        t.vm.selectSource(source);
        // Not "Downloads is empty" before the folder has been read.
        if (source == Source::downloads)
            QVERIFY(!t.vm.isEmpty());
        t.settle();
        QCOMPARE(t.vm.isEmpty(), empty);
        QCOMPARE(t.vm.showsClearAll(), clearAll);
        // The open-Downloads button is there for Downloads, empty or not; removing is for the shelf alone.
        QCOMPARE(t.vm.showsOpenDownloads(), source == Source::downloads);
        QCOMPARE(t.vm.canRemove(), source == Source::shelf);
        QCOMPARE(t.vm.emptySymbol(), symbol);
        QCOMPARE(t.vm.emptyTitle(), title);
        QCOMPARE(t.vm.emptyLine(), line);
    }

    // The grid follows both lists while they are shown: drops onto the shelf and changes in the Downloads folder.
    void gridFollowsTheShownList() {
        Tab t;
        QSignalSpy content(&t.vm, &FileShelfViewModel::contentChanged);
        t.world.fileShelf.addFile(t.shelfUrl(QStringLiteral("a.txt")));
        QCOMPARE(content.size(), 1);
        QVERIFY(!t.vm.isEmpty());
        t.world.fileShelf.addFile(t.shelfUrl(QStringLiteral("b.txt")));
        QCOMPARE(t.vm.files()->index(0).data(ShelfFileListModel::NameRole).toString(), QStringLiteral("b.txt"));

        t.vm.selectSource(Source::downloads);

        t.settle();
        t.write(QStringLiteral("movie.mkv"));
        QCOMPARE(t.world.folderWatcher.fire(t.downloadsPath()), 1);
        t.settle();
        QCOMPARE(t.names(), QStringList({"movie.mkv", "notes.pdf", "setup.iso"}));
        // A drop while Downloads is shown waits on the shelf.
        t.world.fileShelf.addFile(t.shelfUrl(QStringLiteral("c.txt")));
        QCOMPARE(t.vm.files()->rowCount(), 3);
        t.vm.selectSource(Source::shelf);
        QCOMPARE(t.names(), QStringList({"a.txt", "b.txt", "c.txt"}));
    }

    void removeAndClearTouchOnlyTheShelf() {
        Tab t;
        t.world.fileShelf.addFiles({t.shelfUrl(QStringLiteral("a.txt")), t.shelfUrl(QStringLiteral("b.txt"))});
        t.vm.selectSource(Source::downloads);
        t.settle();
        const QString download = t.idAt(0);
        t.vm.remove(download);
        t.vm.clearAll();
        QCOMPARE(t.vm.files()->rowCount(), 2);
        QCOMPARE(t.world.fileShelf.fileCount(), 2);
        QVERIFY(QFile::exists(t.downloadsPath() + QStringLiteral("/setup.iso")));

        t.vm.selectSource(Source::shelf);
        t.vm.remove(t.idAt(1));
        QCOMPARE(t.names(), QStringList{"b.txt"});
        t.vm.remove(QStringLiteral("not an id"));
        QCOMPARE(t.world.fileShelf.fileCount(), 1);
        t.vm.clearAll();
        QVERIFY(t.vm.isEmpty());
        QVERIFY(!t.vm.showsClearAll());
    }

    // A drag entering the panel shows the shelf at once, without the segment's animation.
    void dragEnteringShowsTheShelf() {
        Tab t;
        t.vm.selectSource(Source::downloads);
        t.settle();
        QVERIFY(t.vm.animateSourceChange());
        QSignalSpy changed(&t.vm, &FileShelfViewModel::sourceChanged);
        t.world.center.post(Notifications::switchToFileShelf);
        QCOMPARE(t.vm.source(), Source::shelf);
        QVERIFY(!t.vm.animateSourceChange());
        QCOMPARE(changed.size(), 1);
        // Pressing the shown segment again changes nothing.
        t.vm.selectSource(Source::shelf);
        QCOMPARE(changed.size(), 1);

        // Handed another centre, it listens there only.
        NotificationCenter other;
        t.vm.setNotificationCenter(&other);
        t.vm.selectSource(Source::downloads);
        t.settle();
        t.world.center.post(Notifications::switchToFileShelf);
        QCOMPARE(t.vm.source(), Source::downloads);
        other.post(Notifications::switchToFileShelf);
        QCOMPARE(t.vm.source(), Source::shelf);
    }

    void openAndOpenDownloads() {
        Tab t;
        const QUrl report = t.shelfUrl(QStringLiteral("report.pdf"));
        t.world.fileShelf.addFile(report);
        t.vm.open(t.idAt(0));
        t.vm.open(QUuid::createUuid().toString());
        QCOMPARE(t.world.workspace.opened, QList<QUrl>{report});
        // Nothing opens before the Downloads list exists.
        t.vm.openDownloadsFolder();
        QCOMPARE(t.world.workspace.opened.size(), 1);

        t.vm.selectSource(Source::downloads);

        t.settle();
        t.vm.openDownloadsFolder();
        QCOMPARE(t.world.workspace.opened.last(), QUrl::fromLocalFile(t.downloadsPath()));
        // A file that left the folder since it was listed is still handed to the desktop, which decides.
        QFile::remove(t.downloadsPath() + QStringLiteral("/notes.pdf"));
        const int row =
            t.vm.files()->index(0).data(ShelfFileListModel::NameRole).toString() == QLatin1String("notes.pdf") ? 0 : 1;
        t.vm.open(t.idAt(row));
        QCOMPARE(t.world.workspace.opened.last().fileName(), QStringLiteral("notes.pdf"));
    }

    void noDownloadsFolder() {
        FakeClock clock;
        PanelWorld world(clock);
        FileShelfViewModel vm;
        vm.setShelf(&world.fileShelf);
        vm.setDownloads(&world.downloads);
        vm.setFileActions(&world.fileActions);
        vm.selectSource(Source::downloads);
        QVERIFY(vm.isEmpty());
        QVERIFY(vm.showsOpenDownloads());
        vm.openDownloadsFolder();
        QVERIFY(world.workspace.opened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_FileShelfViewModel)
#include "tst_FileShelfViewModel.moc"
