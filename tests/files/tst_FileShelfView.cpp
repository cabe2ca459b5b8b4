// The Shelf tab's view over a shelf and a Downloads folder made from fakes: what it draws for each list and what
// its picker, header buttons and tiles do.
#include "files/FileShelfViewModel.h"
#include "base/NotificationCenter.h"
#include "frame/QmlModule.h"

#include "FakeClock.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Holds a temporary folder, a fake clock, a PanelWorld built on that clock and a view over the
// tab's QML. Members are built in the order declared, so the clock exists before the world that
// takes it. They are destroyed in reverse, so the view goes before the world whose managers it
// shows.
struct Tab {
    QTemporaryDir dir;
    FakeClock clock;
    PanelWorld world{clock};
    QQuickView view;

    // The Downloads folder holds `downloads` files.
    explicit Tab(int downloads = 2) {
        // The Downloads folder lives inside the temporary folder, so each test gets a fresh one.
        const QString folder = dir.filePath(u"Downloads"_s);
        QDir().mkdir(folder);
        for (int i = 0; i < downloads; ++i) {
            QFile file(folder + u"/download %1.zip"_s.arg(i));
            file.open(QIODevice::WriteOnly);
            // File i holds 1500 × (i + 1) bytes: with the default of two, "download 0.zip" has
            // 1500 and "download 1.zip" has 3000. Each QFile closes when its loop turn ends.
            file.write(QByteArray(1500 * (i + 1), 'x'));
        }
        // The folder is set on the world before its managers are taken from it.
        world.downloadsFolder = folder;
        const TabManagers managers = world.tabs();
        // Initial properties only reach the root object if they are set before setSource() creates
        // it, so this comes first.
        view.setInitialProperties({{u"shelf"_s, QVariant::fromValue<QObject*>(managers.fileShelf)},
                                   {u"downloads"_s, QVariant::fromValue<QObject*>(managers.downloads)},
                                   {u"fileActions"_s, QVariant::fromValue<QObject*>(managers.fileActions)},
                                   {u"notificationCenter"_s, QVariant::fromValue<QObject*>(&world.center)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 420);
        view.setSource(QUrl(u"qrc:/Stowly/FileShelfView.qml"_s));
        view.show();
        // Clicks and hovers need an exposed window; if it is not exposed the fixture only warns,
        // and the test's own checks then fail.
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the Shelf tab's window was not exposed");
    }
    // The view model is read back from the root object's "viewModel" property.
    FileShelfViewModel* vm() const {
        return qvariant_cast<FileShelfViewModel*>(view.rootObject()->property("viewModel"));
    }
    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }
    // False both when no item has that name and when it is hidden, so an item not yet built counts
    // as not shown.
    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // Scene coordinates of a QQuickView's items are window coordinates, which is what the QTest
    // mouse calls take.
    QPoint centreOf(QQuickItem* target) const {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(QQuickItem* target) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centreOf(target)); }
    void click(const QString& name) { click(item(name)); }
    // forceLayout() makes the grid build delegates for the current model before itemAtIndex() is
    // asked. itemAtIndex() answers null for an index with no delegate, as off-screen ones are, and
    // so does this. The tile itself is the slot's first child.
    QQuickItem* tile(int index) const {
        QQuickItem* grid = item(u"fileGrid"_s);
        QMetaObject::invokeMethod(grid, "forceLayout");
        QQuickItem* slot = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, slot), Q_ARG(int, index));
        return slot ? slot->childItems().value(0) : nullptr;
    }
    QString tileText(int index, const QString& name) const {
        return findItem(tile(index), name)->property("text").toString();
    }
    // Paths are under the temporary folder, not Downloads. They go in one addFiles() call, so the
    // shelf shows them newest first: for a, b, c, tile 0 is c.
    void addToShelf(const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(dir.filePath(name)));
        world.fileShelf.addFiles(urls);
    }
};

} // namespace

class tst_FileShelfView : public QObject {
    Q_OBJECT
private slots:
    // The module is registered before any view loads FileShelfView.qml. The C locale keeps the
    // size texts compared here, such as "0 bytes", the same whatever the machine's locale.
    void initTestCase() {
        registerStowlyQmlModule();
        QLocale::setDefault(QLocale::c());
    }

    void emptyShelfThenADrop() {
        Tab t;
        QVERIFY(t.view.errors().isEmpty());
        QVERIFY(t.shown(u"emptyState"_s));
        QVERIFY(!t.shown(u"fileGrid"_s));
        QCOMPARE(t.text(u"emptyTitle"_s), u"Drop files here"_s);
        QCOMPARE(t.text(u"emptyLine"_s), u"Drag from your file manager, desktop, anywhere"_s);
        QVERIFY(!t.shown(u"clearAllButton"_s));
        QVERIFY(!t.shown(u"openDownloadsButton"_s));

        // None of the added files exist, so each is read with size 0.
        t.addToShelf({u"report.pdf"_s});
        QVERIFY(!t.shown(u"emptyState"_s));
        QVERIFY(t.shown(u"fileGrid"_s));
        QVERIFY(t.shown(u"clearAllButton"_s));
        QCOMPARE(t.tileText(0, u"nameText"_s), u"report.pdf"_s);
        // A file that does not exist (any more) shows the size of nothing.
        QCOMPARE(t.tileText(0, u"sizeText"_s), u"0 bytes"_s);
    }

    // A drop of 100,000 files builds the tiles on screen, not one per file; a tile whose file is still to be read
    // shows no size until it is.
    void manyFilesBuildOnlyTheTilesOnScreen() {
        Tab t;
        QStringList names;
        // Names are added oldest first, so "file 99999.txt" is at the top and "file 0.txt" is at
        // index 99999.
        for (int i = 0; i < 100000; ++i)
            names.append(u"file %1.txt"_s.arg(i));
        t.addToShelf(names);
        QQuickItem* grid = t.item(u"fileGrid"_s);
        QTRY_COMPARE(grid->property("count").toInt(), 100000);
        QCOMPARE(t.tileText(0, u"nameText"_s), u"file 99999.txt"_s);
        // The top of a drop has its details read at once, so tile 0 already has a size.
        QCOMPARE(t.tileText(0, u"sizeText"_s), u"0 bytes"_s);
        // Counts the delegates the grid has built under its content item; far fewer than 100 shows
        // that only tiles on screen, plus the grid's cache, exist.
        const auto built = [grid] {
            return qvariant_cast<QQuickItem*>(grid->property("contentItem"))->childItems().size();
        };
        QVERIFY2(built() < 100, qPrintable(QString::number(built())));

        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        QCOMPARE(t.tileText(99999, u"nameText"_s), u"file 0.txt"_s);
        // The bottom record is still pending, so its tile shows an empty size rather than "0
        // bytes".
        QCOMPARE(t.tileText(99999, u"sizeText"_s), QString());
        QVERIFY2(built() < 100, qPrintable(QString::number(built())));
        while (std::any_of(t.world.fileShelf.files().cbegin(), t.world.fileShelf.files().cend(),
                           [](const ShelfFile& file) { return file.detailsPending; }))
            t.clock.advance(0);
        QTRY_COMPARE(t.tileText(99999, u"sizeText"_s), u"0 bytes"_s);
    }

    // The picker switches the grid between the two lists; Downloads offers its folder and no remove button.
    void pickerSwitchesLists() {
        Tab t;
        t.addToShelf({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
        // The Downloads list is not made until the picker first switches to it.
        QVERIFY(!t.world.downloads.isMade());
        QCOMPARE(t.item(u"segmentShelf"_s)->property("selected").toBool(), true);

        t.click(u"segmentDownloads"_s);
        QVERIFY(t.world.downloads.isMade());
        QCOMPARE(t.item(u"segmentDownloads"_s)->property("selected").toBool(), true);
        QCOMPARE(t.item(u"segmentShelf"_s)->property("selected").toBool(), false);
        // Two tiles, from the Tab's default of two downloads.
        QTRY_COMPARE(t.item(u"fileGrid"_s)->property("count").toInt(), 2);
        QVERIFY(t.tileText(0, u"nameText"_s).startsWith(u"download "_s));
        QVERIFY(!t.shown(u"clearAllButton"_s));
        QVERIFY(t.shown(u"openDownloadsButton"_s));
        t.click(u"openDownloadsButton"_s);
        QCOMPARE(t.world.workspace.opened, QList<QUrl>{QUrl::fromLocalFile(*t.world.downloadsFolder)});

        // Hovered, a Downloads tile shows no remove button.
        QTest::mouseMove(&t.view, t.centreOf(t.tile(0)));
        QTRY_VERIFY(t.tile(0)->property("isHovered").toBool());
        QVERIFY(!findItem(t.tile(0), u"removeButton"_s)->isVisible());

        // A drag entering the panel brings the shelf back.
        t.world.center.post(Notifications::switchToFileShelf);
        QTRY_COMPARE(t.item(u"fileGrid"_s)->property("count").toInt(), 3);
        QCOMPARE(t.tileText(0, u"nameText"_s), u"c.txt"_s);
    }

    void emptyDownloads() {
        // An empty Downloads folder, to check the empty state's texts for that list.
        Tab t(0);
        t.click(u"segmentDownloads"_s);
        QTRY_VERIFY(t.shown(u"emptyState"_s));
        QCOMPARE(t.text(u"emptyTitle"_s), u"Downloads is empty"_s);
        QCOMPARE(t.text(u"emptyLine"_s), u"New downloads will appear here automatically"_s);
        QVERIFY(t.shown(u"openDownloadsButton"_s));
    }

    void removeAndClearAll() {
        Tab t;
        t.addToShelf({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
        // Tile 1 is b.txt; its remove button shows only while hovered.
        QVERIFY(!findItem(t.tile(1), u"removeButton"_s)->isVisible());
        QTest::mouseMove(&t.view, t.centreOf(t.tile(1)));
        QTRY_VERIFY(t.tile(1)->property("isHovered").toBool());
        QQuickItem* remove = findItem(t.tile(1), u"removeButton"_s);
        QVERIFY(remove->isVisible());
        QVERIFY(!findItem(t.tile(0), u"removeButton"_s)->isVisible());
        // It overhangs the icon's top-right corner by 4 points each way.
        QQuickItem* icon = findItem(t.tile(1), u"iconArea"_s);
        const QPointF corner = icon->mapToScene(QPointF(icon->width(), 0));
        const QRectF button = remove->mapRectToScene(QRectF(0, 0, remove->width(), remove->height()));
        QCOMPARE(button.right(), corner.x() + 4);
        QCOMPARE(button.top(), corner.y() - 4);

        t.click(remove);
        // Removing b leaves c on top and a at the bottom. Nothing was opened, so the click on the
        // button did not reach the tile beneath it.
        QCOMPARE(t.world.fileShelf.fileCount(), 2);
        QCOMPARE(t.world.fileShelf.files().first().name, u"c.txt"_s);
        QCOMPARE(t.world.fileShelf.files().last().name, u"a.txt"_s);
        QVERIFY(t.world.workspace.opened.isEmpty());

        t.click(u"clearAllButton"_s);
        QCOMPARE(t.world.fileShelf.fileCount(), 0);
        QVERIFY(t.shown(u"emptyState"_s));
        QVERIFY(!t.shown(u"clearAllButton"_s));
    }

    // A double click opens the file; a single click does nothing.
    void doubleClickOpens() {
        Tab t;
        t.addToShelf({u"a.txt"_s});
        // A single click alone must not open the file; only the double click that follows does.
        t.click(t.tile(0));
        QVERIFY(t.world.workspace.opened.isEmpty());
        QTest::mouseDClick(&t.view, Qt::LeftButton, Qt::NoModifier, t.centreOf(t.tile(0)));
        QCOMPARE(t.world.workspace.opened, QList<QUrl>{QUrl::fromLocalFile(t.dir.filePath(u"a.txt"_s))});
    }

    // Four columns across the panel, row by row; a long name ends on its second line with an ellipsis.
    void gridLayout() {
        Tab t;
        // The long name is added last, so it is tile 0 and "1" ends up as tile 4, starting the
        // second row.
        t.addToShelf(
            {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"a very long file name that cannot fit on two lines of the tile.pdf"_s});
        // Tiles of one row share their vertical centre, whatever the lengths of their names.
        const auto centre = [&t](int index) { return QPointF(t.centreOf(t.tile(index))); };
        QCOMPARE(centre(1).y(), centre(0).y());
        QCOMPARE(centre(3).y(), centre(0).y());
        QVERIFY(centre(4).y() > centre(0).y());
        QCOMPARE(centre(4).x(), centre(0).x());
        // Columns of 72 to 90 points, 8 points apart, inside 12 points of padding.
        const qreal step = centre(1).x() - centre(0).x();
        // One column step is a column width plus the 8-point gap: 72 + 8 = 80 up to 90 + 8 = 98.
        QVERIFY2(step >= 80 && step <= 98, qPrintable(QString::number(step)));
        // One point of slack allows for rounding when the tile's position is mapped to the scene.
        QVERIFY(t.tile(0)->mapToScene({0, 0}).x() >= 12 - 1);
        QCOMPARE(t.tileText(4, u"nameText"_s), u"1"_s);
        QQuickItem* longName = findItem(t.tile(0), u"nameText"_s);
        QVERIFY(longName->property("truncated").toBool());
        QCOMPARE(longName->property("lineCount").toInt(), 2);
        QQuickItem* shortName = findItem(t.tile(1), u"nameText"_s);
        QCOMPARE(shortName->property("lineCount").toInt(), 1);
        QVERIFY(!shortName->property("truncated").toBool());
    }
};

// QTEST_MAIN rather than the GUI-less form, since the test shows a window.
QTEST_MAIN(tst_FileShelfView)
#include "tst_FileShelfView.moc"
