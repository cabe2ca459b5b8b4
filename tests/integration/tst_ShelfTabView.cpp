// The Shelf tab on its own, on the real desktop: tiles with the desktop's file icons, a real drag out of a tile
// into a window of another process, the Downloads list following its folder through the real watch, and (with
// STOWLY_SNAP_DIR set) pictures of the tab.
#include "files/DownloadsManager.h"
#include "base/Lazy.h"
#include "base/NotificationCenter.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "files/FileShelfViewModel.h"
#include "frame/QmlModule.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/PosixFolderContents.h"
#include "platform/linux/ThemeFileIcons.h"

#include "DropTargetProcess.h"
#include "FakeClock.h"
#include "FakeWorkspace.h"
#include "QuickTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Each test builds its own World, so every test starts from an empty temporary folder, a new shelf
// and a new window.
class tst_ShelfTabView : public QObject {
    Q_OBJECT

    struct World {
        // Members are built in the order they are declared. dir comes first because
        // downloadsFolder is made from it, and the services come before the managers that take
        // them.
        QTemporaryDir dir;
        QString downloadsFolder = dir.filePath(u"Downloads"_s);
        // The fake clock starts at the real current time, so the files' actual modification times
        // stay close to it.
        FakeClock clock{QDateTime::currentDateTimeUtc()};
        NotificationCenter center;
        FakeWorkspace workspace;
        FileActions fileActions{workspace};
        platform::linux_::ThemeFileIcons icons;
        platform::linux_::PosixFolderContents contents;
        platform::linux_::InotifyFolderWatcher watcher;
        FileShelfManager shelf{icons, clock};
        // Owns the DownloadsManager that the lazy factory below creates. newDownloadAppears reads
        // it directly to check that the folder is being watched.
        std::unique_ptr<DownloadsManager> downloadsList;
        Lazy<DownloadsManager> downloads{[this] {
            downloadsList = std::make_unique<DownloadsManager>(contents, watcher, icons, downloadsFolder);
            return downloadsList.get();
        }};
        // Declared last, so it is destroyed first, before the objects it was handed as properties.
        std::unique_ptr<QQuickView> view;

        // The Downloads folder exists before any file is written into it or the list reads it.
        World() { QDir().mkdir(downloadsFolder); }

        // A file of `size` bytes (a folder when the name ends in "/"), its URL. A file is modified at `modified`
        // when that is given.
        QUrl write(const QString& folder, const QString& name, qint64 size = 0, const QDateTime& modified = {}) const {
            // A trailing "/" makes a folder instead. cleanPath drops that slash from the URL that
            // is returned.
            const QString path = folder + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(path);
            } else {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(QByteArray(size, 'x'));
                // The data is flushed before the time is set, since a write landing afterwards
                // would move the modification time again.
                file.flush();
                if (modified.isValid())
                    file.setFileTime(modified, QFileDevice::FileModificationTime);
            }
            return QUrl::fromLocalFile(QDir::cleanPath(path));
        }
        QUrl writeOnShelf(const QString& name, qint64 size = 0) {
            // Shelf files go in the temporary root, outside Downloads, so they never show up in
            // the Downloads list.
            const QUrl url = write(dir.path(), name, size);
            shelf.addFile(url);
            return url;
        }

        bool show(QPoint at = QPoint(60, 60)) {
            view = std::make_unique<QQuickView>();
            view->setColor(Qt::black);
            // The window is frameless and bypasses the window manager, so it sits exactly at `at`,
            // and scene points map to the same screen points on every run.
            view->setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->setGeometry(QRect(at, QSize(380, 420)));
            // These are set before setSource, so the root object already has them when it is
            // created. If the QML fails to load, its errors are printed and show() returns false.
            view->setInitialProperties({{u"shelf"_s, QVariant::fromValue(&shelf)},
                                        {u"downloads"_s, QVariant::fromValue(&downloads)},
                                        {u"fileActions"_s, QVariant::fromValue(&fileActions)},
                                        {u"notificationCenter"_s, QVariant::fromValue(&center)}});
            view->setSource(QUrl(u"qrc:/Stowly/FileShelfView.qml"_s));
            if (view->status() != QQuickView::Ready) {
                qWarning() << view->errors();
                return false;
            }
            view->show();
            return QTest::qWaitForWindowExposed(view.get());
        }

        QQuickItem* find(const QString& name) const { return findItem(view->rootObject(), name); }
        // forceLayout makes the grid build delegates for items that have just been added. The tile
        // is the first child of the delegate slot, and null when that index has no delegate.
        QQuickItem* tile(int index) const {
            QQuickItem* grid = find(u"fileGrid"_s);
            QMetaObject::invokeMethod(grid, "forceLayout");
            QQuickItem* slot = nullptr;
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, slot), Q_ARG(int, index));
            return slot ? slot->childItems().value(0) : nullptr;
        }
        QPoint centreOf(QQuickItem* item) const {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        }
        void snap(const QString& name) const {
            // Without STOWLY_SNAP_DIR, no picture is saved.
            const QString folder = qEnvironmentVariable("STOWLY_SNAP_DIR");
            if (folder.isEmpty())
                return;
            QDir().mkpath(folder);
            const QString path = QDir(folder).filePath(name);
            if (view->grabWindow().save(path))
                qInfo() << "saved" << path;
        }
    };

private slots:
    void initTestCase() {
        registerStowlyQmlModule();
        // The C locale keeps formatted sizes and numbers the same on any machine, for example "2.0
        // MB".
        QLocale::setDefault(QLocale::c());
    }

    // A real XDND drag under the X server's pointer, from a shelf tile into a window of another process: the
    // target gets the file's URI as text/uri-list, and the shelf and the file stay as they were.
    void dragOutDeliversTheFile() {
        World w;
        w.writeOnShelf(u"notes.txt"_s, 120);
        const QUrl report = w.writeOnShelf(u"Quarterly report.pdf"_s, 48'000);
        QVERIFY(w.show(QPoint(40, 40)));

        // Tile 0 is the report, the file added last: the shelf lists its most recent addition
        // first.
        const QByteArray dropped = dragIntoDropTarget(w.view->mapToGlobal(w.centreOf(w.tile(0))));
        QCOMPARE(dropped, report.toEncoded());
        // The space in the name reaches the target percent-encoded.
        QVERIFY(dropped.contains("Quarterly%20report.pdf"));
        // A drag out neither removes the entry nor moves the file, and nothing is opened.
        QCOMPARE(w.shelf.fileCount(), 2);
        QVERIFY(QFile::exists(report.toLocalFile()));
        QVERIFY(w.workspace.opened.isEmpty());
    }

    // Pictures of the tab: empty, with files (one hovered), and the Downloads list. The tiles carry the icons of
    // the desktop's theme.
    void looks() {
        World w;
        QVERIFY(w.show());
        w.snap(u"shelf-empty.png"_s);

        w.writeOnShelf(u"song.mp3"_s, 4'200'000);
        w.writeOnShelf(u"Holiday photos/"_s);
        w.writeOnShelf(u"archive.tar.gz"_s, 73'000'000);
        w.writeOnShelf(u"notes.txt"_s, 120);
        w.writeOnShelf(u"design mockup, final version 3 (approved by everyone).png"_s, 950'000);
        w.writeOnShelf(u"Quarterly report.pdf"_s, 48'000);
        QCOMPARE(w.find(u"fileGrid"_s)->property("count").toInt(), 6);
        // The first tile's icon comes from the desktop theme and has to be an actual picture.
        QVERIFY(!w.tile(0)->property("icon").value<QImage>().isNull());
        QTest::mouseMove(w.view.get(), w.centreOf(w.tile(1)));
        QTRY_VERIFY(w.tile(1)->property("isHovered").toBool());
        w.snap(u"shelf-files.png"_s);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The names run from invoice-202601 to invoice-202609, sizes 20000 + 3000·i bytes, each
        // modified a minute after the one before, so invoice-202609 is the newest.
        for (int i = 0; i < 9; ++i)
            w.write(w.downloadsFolder, u"invoice-%1.pdf"_s.arg(2026'01 + i), 20'000 + i * 3000, now.addSecs(i * 60));
        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.find(u"segmentDownloads"_s)));
        QTRY_COMPARE(w.find(u"fileGrid"_s)->property("count").toInt(), 9);
        // Newest first.
        QCOMPARE(findItem(w.tile(0), u"nameText"_s)->property("text").toString(), u"invoice-202609.pdf"_s);
        QTest::mouseMove(w.view.get(), w.centreOf(w.tile(2)));
        QTRY_VERIFY(w.tile(2)->property("isHovered").toBool());
        // Downloads tiles do not show the shelf's remove button, even when hovered.
        QVERIFY(!findItem(w.tile(2), u"removeButton"_s)->isVisible());
        w.snap(u"shelf-downloads.png"_s);
    }

    // A download that lands in the folder while the list is shown becomes its first tile, through inotify.
    void newDownloadAppears() {
        World w;
        // This file is dated a minute in the past and the next one a minute in the future, so the
        // new one sorts first however long the test takes.
        w.write(w.downloadsFolder, u"old.zip"_s, 10, QDateTime::currentDateTimeUtc().addSecs(-60));
        QVERIFY(w.show());
        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.find(u"segmentDownloads"_s)));
        QTRY_COMPARE(w.find(u"fileGrid"_s)->property("count").toInt(), 1);
        // The list is now watching its folder, so the next file has to arrive through the watch
        // and not through a new scan.
        QVERIFY(w.downloadsList->isWatching());
        w.write(w.downloadsFolder, u"fresh.iso"_s, 2'000'000, QDateTime::currentDateTimeUtc().addSecs(60));
        QTRY_COMPARE(w.find(u"fileGrid"_s)->property("count").toInt(), 2);
        QTRY_COMPARE(findItem(w.tile(0), u"nameText"_s)->property("text").toString(), u"fresh.iso"_s);
        // 2,000,000 bytes reads as "2.0 MB", so sizes are counted in units of 1000 (in units of
        // 1024 it would be 1.9).
        QCOMPARE(findItem(w.tile(0), u"sizeText"_s)->property("text").toString(), u"2.0 MB"_s);
    }
};

// The same binary is started again as the drop target process. That case is checked first, before
// any QApplication is created.
int main(int argc, char** argv) {
    if (isDropTargetCall(argc, argv))
        return runDropTarget(argc, argv);
    QApplication app(argc, argv);
    tst_ShelfTabView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ShelfTabView.moc"
