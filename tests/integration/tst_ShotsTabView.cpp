/*
 * Drives the Shots tab's QML view, loaded alone into a frameless window, over a screenshot list of
 * a temporary folder, and checks what it shows and what its clicks, hover buttons and drags do.
 * World adds to ScreenshotWorld a PanelWorld (which supplies the workspace, panel state and file
 * actions) and the view. show() calls start() and then loads ScreenshotsView.qml with the manager,
 * panel state and file actions as its initial properties. Time-bound behaviour, such as the wait
 * for a double click and how long the confirmations stay up, moves only when a test advances
 * w.clock. main either runs the tests or, when so called, acts as the drop target process the
 * drags go to.
 */
#include "files/FileActions.h"
#include "files/ScreenshotManager.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"

#include "DropTargetProcess.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"
#include "ScreenshotWorld.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QTest>

#include <cmath>

namespace {

// A screenshot-like picture: a window with a title bar and some text lines on a gradient desktop.
QImage desktopPicture(QSize size, QColor accent) {
    // The gradient runs corner to corner, from a darker accent to a lighter one. The window is
    // inset by an eighth of each side, its title bar is a tenth of its height, and six bars start
    // a fifth of the way down, each one shorter than the last. For 1440 x 900 this gives a window
    // at (180, 112) of 1080 x 675, a title bar 67 high and a first bar at top + 135 that is 771
    // wide.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, accent.darker(180));
    gradient.setColorAt(1, accent.lighter(130));
    painter.fillRect(image.rect(), gradient);
    const QRect window(size.width() / 8, size.height() / 8, size.width() * 3 / 4, size.height() * 3 / 4);
    painter.fillRect(window, QColor(245, 245, 245));
    painter.fillRect(QRect(window.topLeft(), QSize(window.width(), window.height() / 10)), QColor(60, 60, 70));
    for (int line = 0; line < 6; ++line) {
        painter.fillRect(QRect(window.left() + window.width() / 12,
                               window.top() + window.height() / 5 * 1 + line * window.height() / 10,
                               window.width() * (10 - line) / 14, window.height() / 30),
                         QColor(120, 120, 130));
    }
    return image;
}

} // namespace

// The Shots tab on its own, over a screenshot list of a temporary folder: what it shows, what its clicks and
// buttons do, a drag out of it into another process, and (with STOWLY_SNAP_DIR set) pictures of it.
class tst_ShotsTabView : public QObject {
    Q_OBJECT

    struct World : ScreenshotWorld {
        // panelWorld is declared before the references below, so it is built before they bind to
        // its members. It shares the clock of ScreenshotWorld, so advancing w.clock also moves the
        // panel state's timers.
        PanelWorld panelWorld{clock};
        FakeWorkspace& workspace = panelWorld.workspace;
        PanelState& panelState = panelWorld.state;
        FileActions& fileActions = panelWorld.fileActions;
        std::unique_ptr<QQuickView> view;

        // Screenshots 0 .. count-1, the last one the newest; every third one upright.
        void writeShots(int count) {
            // Each file's number comes from the word after the space in its base name ("Screenshot
            // 4" gives 4). It chooses the accent by n % 5, and when n % 3 == 2 (shots 2, 5, 8,
            // ...) the picture is 600 x 900 and upright.
            static const QColor accents[] = {QColor(40, 90, 200), QColor(200, 90, 40), QColor(40, 160, 90),
                                             QColor(150, 60, 170), QColor(200, 170, 40)};
            QStringList names;
            for (int i = 0; i < count; ++i)
                names.append(QStringLiteral("Screenshot %1.png").arg(i));
            folder.writeInOrder(names, [](const QString& path) {
                const int n = QFileInfo(path).completeBaseName().section(QLatin1Char(' '), 1).toInt();
                desktopPicture(n % 3 == 2 ? QSize(600, 900) : QSize(1440, 900), accents[n % 5]).save(path, "PNG");
            });
        }

        // start() runs first, because the manager passed as an initial property must already
        // exist. The window bypasses the window manager at a fixed 380 x 460 geometry, so mapped
        // points land where the tests expect. If the QML fails to load, its errors are printed and
        // show() returns false.
        bool show(QPoint at = QPoint(60, 60)) {
            start();
            view = std::make_unique<QQuickView>();
            view->setColor(Qt::black);
            view->setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->setGeometry(QRect(at, QSize(380, 460)));
            view->setInitialProperties({{QStringLiteral("manager"), QVariant::fromValue(manager.get())},
                                        {QStringLiteral("panelState"), QVariant::fromValue(&panelState)},
                                        {QStringLiteral("fileActions"), QVariant::fromValue(&fileActions)}});
            view->setSource(QUrl(QStringLiteral("qrc:/Stowly/ScreenshotsView.qml")));
            if (view->status() != QQuickView::Ready) {
                qWarning() << view->errors();
                return false;
            }
            view->show();
            return QTest::qWaitForWindowExposed(view.get());
        }

        QQuickItem* find(const char* name) const { return findItem(view->rootObject(), QString::fromLatin1(name)); }
        // A name that finds no item counts as not shown, so this also holds for parts the QML has
        // not created.
        bool shown(const char* name) const {
            QQuickItem* item = find(name);
            return item && item->isVisible();
        }
        QString text(const char* name) const { return find(name)->property("text").toString(); }
        // The tile at `index` of the grid, laid out as the list now stands.
        QQuickItem* tile(int index) const {
            // forceLayout makes the grid build delegates for rows that have just been added.
            // itemAtIndex returns the delegate's slot, whose first child is the tile, and null
            // when that index has no delegate.
            QQuickItem* grid = find("shotGrid");
            QMetaObject::invokeMethod(grid, "forceLayout");
            QQuickItem* slot = nullptr;
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, slot), Q_ARG(int, index));
            return slot ? slot->childItems().value(0) : nullptr;
        }
        QQuickItem* inTile(int index, const char* name) const {
            return findItem(tile(index), QString::fromLatin1(name));
        }
        QPoint centreOf(QQuickItem* item) const {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        }
        bool hovered(int index) const { return tile(index)->property("isHovered").toBool(); }
        // (370, 5) is at the top right of the 380-wide view, clear of any tile, so no tile should
        // stay hovered afterwards. The wait is on tile 0 only.
        void settle() const {
            QTest::mouseMove(view.get(), QPoint(370, 5));
            QTRY_VERIFY(!hovered(0));
        }
    };

    // Without STOWLY_SNAP_DIR this does nothing, so the pictures are taken only when that folder
    // is given.
    static void saveSnap(QQuickView* view, const char* name) {
        const QByteArray dir = qgetenv("STOWLY_SNAP_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name));
        if (view->grabWindow().save(path))
            qInfo() << "saved" << path;
    }

private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    // The header uses the singular for exactly one screenshot, and the plural both for none and
    // for more than one.
    void headerAndEmptyState_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("header");
        QTest::newRow("none") << 0 << "0 screenshots";
        QTest::newRow("one") << 1 << "1 screenshot";
        QTest::newRow("two") << 2 << "2 screenshots";
    }
    void headerAndEmptyState() {
        QFETCH(int, count);
        QFETCH(QString, header);
        World w;
        w.writeShots(count);
        QVERIFY(w.show());
        QCOMPARE(w.text("countText"), header);
        QCOMPARE(w.shown("clearButton"), count > 0);
        QCOMPARE(w.shown("emptyState"), count == 0);
        QCOMPARE(w.shown("shotGrid"), count > 0);
        if (count == 0) {
            // Centred under the header.
            QQuickItem* empty = w.find("emptyState");
            // 190 is half the view's 380-point width; the check allows one point of rounding.
            const QPointF centre = empty->mapToScene(QPointF(empty->width() / 2, 0));
            QVERIFY(qAbs(centre.x() - 190) <= 1);
            saveSnap(w.view.get(), "shots-empty.png");
        }
    }

    void gridNewestFirstInColumns() {
        World w;
        w.writeShots(5);
        QVERIFY(w.show());
        // The highest number was written last, so it is the newest and comes first.
        QCOMPARE(w.tile(0)->property("url").toUrl().fileName(), QStringLiteral("Screenshot 4.png"));
        QCOMPARE(w.tile(4)->property("url").toUrl().fileName(), QStringLiteral("Screenshot 0.png"));
        // 380 points leave room for two columns of at most 180 points, filled row by row from the left.
        QCOMPARE(w.tile(1)->mapToScene({0, 0}).y(), w.tile(0)->mapToScene({0, 0}).y());
        QVERIFY(w.tile(2)->mapToScene({0, 0}).y() > w.tile(0)->mapToScene({0, 0}).y());
        // Between 140 and 180 points wide, which fits the two columns checked just above.
        QVERIFY(w.tile(0)->width() >= 140 && w.tile(0)->width() <= 180);
        QCOMPARE(w.inTile(0, "ageText")->property("text").toString(), QStringLiteral("now"));
        QVERIFY(w.inTile(0, "sizeText")->property("text").toString().endsWith(QLatin1String(" KB")));
        saveSnap(w.view.get(), "shots-grid.png");

        // A screenshot arriving while the tab is shown becomes the first tile.
        w.folder.writeImage(QStringLiteral("Screenshot new.png"), QSize(800, 500));
        // The assertions after change() are not polled, so the new file is expected to be listed
        // once change() returns.
        w.change();
        QCOMPARE(w.text("countText"), QStringLiteral("6 screenshots"));
        QCOMPARE(w.tile(0)->property("url").toUrl().fileName(), QStringLiteral("Screenshot new.png"));
    }

    // The tile's picture is as big as it is shown: the screenshot fitted into the tile at the screen's pixels, not
    // a fixed canvas around it.
    void thumbnailIsAsBigAsThePictureShown() {
        World w;
        w.folder.writeImage(QStringLiteral("Screenshot 1.png"), QSize(800, 500), QColor(200, 30, 30));
        QVERIFY(w.show());
        QQuickItem* thumbnail = w.inTile(0, "thumbnail");
        QVERIFY(thumbnail);
        // side is the tile's width in device pixels, rounded up. An 800 x 500 screenshot fitted
        // into it is side x side * 5/8: for example, a 160-point thumbnail at ratio 1 gives 160 x
        // 100.
        const double ratio = w.view->effectiveDevicePixelRatio();
        const int side = int(std::ceil(thumbnail->width() * ratio));
        const auto image = [thumbnail] { return thumbnail->property("image").value<QImage>(); };
        // The tile may be laid out more than once before it settles; the picture follows its last size.
        QTRY_VERIFY2(std::abs(image().width() - side) <= 1 && std::abs(image().height() - side * 5 / 8) <= 1,
                     qPrintable(QStringLiteral("%1 x %2 in %3").arg(image().width()).arg(image().height()).arg(side)));
        // The source is filled with one colour, so any pixel, here the centre one, must keep that
        // exact colour after scaling.
        QCOMPARE(image().pixelColor(image().width() / 2, image().height() / 2), QColor(200, 30, 30));
        saveSnap(w.view.get(), "shots-one.png");
    }

    // Tiles far down the grid are built, and read their pictures, only when scrolled to; what the list holds for
    // them stays within its budget.
    void tilesScrolledToGetTheirPictures() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(48));
        QVERIFY(w.show());
        QQuickItem* grid = w.find("shotGrid");
        // Before scrolling, the last tile is either not built, hidden, or starts below the view's
        // bottom edge at 460.
        QVERIFY(!w.tile(47) || !w.tile(47)->isVisible() || w.tile(47)->mapToScene({0, 0}).y() > 460);
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        // Polled: after the jump to the end, the tile is built and its picture read only some time
        // later.
        QTRY_VERIFY(w.inTile(47, "thumbnail") &&
                    !w.inTile(47, "thumbnail")->property("image").value<QImage>().isNull());
        QVERIFY(w.manager->thumbnails()->heldBytes() <= ScreenshotThumbnails::budgetBytes);
    }

    void hoverShowsOneTilesButtons() {
        World w;
        w.writeShots(3);
        QVERIFY(w.show());
        QVERIFY(!w.inTile(0, "hoverButtons")->isVisible());
        // The tile background's resting colour is saved so that the hovered colour can be shown to
        // be more opaque.
        const QColor resting = w.inTile(0, "tileBackground")->property("color").value<QColor>();

        QTest::mouseMove(w.view.get(), w.centreOf(w.tile(0)));
        QTRY_VERIFY(w.hovered(0));
        QVERIFY(w.inTile(0, "hoverButtons")->isVisible());
        QVERIFY(!w.inTile(1, "hoverButtons")->isVisible());
        QVERIFY(w.inTile(0, "tileBackground")->property("color").value<QColor>().alphaF() > resting.alphaF());
        saveSnap(w.view.get(), "shots-hovered.png");

        // Onto a hover button: the tile stays hovered.
        QTest::mouseMove(w.view.get(), w.centreOf(w.inTile(0, "removeButton")));
        // Only one round of events, not a poll: the point is that hover stays, so waiting for a
        // change would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(w.hovered(0));
        QVERIFY(w.inTile(0, "hoverButtons")->isVisible());

        QTest::mouseMove(w.view.get(), w.centreOf(w.tile(1)));
        QTRY_VERIFY(w.hovered(1));
        QVERIFY(!w.hovered(0));
        w.settle();
        QVERIFY(!w.hovered(1));
    }

    void clicks() {
        World w;
        w.writeShots(2);
        QVERIFY(w.show());
        // The double-click interval in seconds, which is the unit the fake clock advances in. With
        // 400 ms the clock moves 0.39 s, and then the last 0.01 s brings the copy.
        const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
        const QPoint onPicture = w.centreOf(w.tile(0));

        // A single click copies once the double-click interval has passed: the file itself.
        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, onPicture);
        w.clock.advance(interval - 0.01);
        // Nothing is copied before the interval has passed, because until then the click could
        // still become a double click.
        QCOMPARE(w.pasteboard.changeCount(), 0);
        w.clock.advance(0.01);
        QTRY_VERIFY(w.panelState.copyFlashVisible());
        QFile file(w.manager->items().first().url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The pasteboard holds the file's own bytes as image/png, not a picture encoded again.
        QCOMPARE(w.pasteboard.dataForFormat(QStringLiteral("image/png")), file.readAll());
        w.clock.advance(0.8);
        QVERIFY(!w.panelState.copyFlashVisible());

        // A double click opens the file and copies nothing.
        w.pasteboard.copyText(QStringLiteral("kept"));
        QTest::mouseDClick(w.view.get(), Qt::LeftButton, {}, onPicture);
        w.clock.advance(interval);
        QCOMPARE(w.workspace.opened, QList<QUrl>{w.manager->items().first().url});
        QCOMPARE(w.pasteboard.contents().string, std::optional<QString>(QStringLiteral("kept")));
        QVERIFY(!w.panelState.copyFlashVisible());
    }

    void hoverButtons() {
        World w;
        w.writeShots(3);
        QVERIFY(w.show());
        const ScreenshotItem second = w.manager->items().at(1);
        QTest::mouseMove(w.view.get(), w.centreOf(w.tile(1)));
        QTRY_VERIFY(w.hovered(1));

        // Copy runs at once, alone, and confirms.
        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.inTile(1, "copyButton")));
        QTRY_VERIFY(w.panelState.copyFlashVisible());
        // The copy button puts up only the image/png format, with no text or URL added.
        QCOMPARE(w.pasteboard.formats(), QStringList{"image/png"});
        w.clock.advance(1.0);
        QVERIFY(!w.panelState.copyFlashVisible());

        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.inTile(1, "revealButton")));
        QCOMPARE(w.workspace.revealed, QList<QList<QUrl>>{{second.url}});

        // A copy that fails (the file is gone) shows no confirmation, but says why under the header for a while.
        QVERIFY(!w.shown("copyFailure"));
        // With the file gone from disk, the next copy fails. The text on the pasteboard shows that
        // nothing was written over it.
        QFile::remove(second.url.toLocalFile());
        w.pasteboard.copyText(QStringLiteral("kept"));
        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.inTile(1, "copyButton")));
        QTRY_VERIFY(w.shown("copyFailure"));
        QCOMPARE(w.text("copyFailure"),
                 QStringLiteral("\u201cScreenshot 1.png\u201d could not be copied: the file is no "
                                "longer there."));
        QVERIFY(!w.panelState.copyFlashVisible());
        QCOMPARE(w.pasteboard.contents().string, std::optional<QString>(QStringLiteral("kept")));
        saveSnap(w.view.get(), "shots-copy-failed.png");
        // After copyFailureSeconds have passed on the fake clock, the failure message is hidden
        // again.
        w.clock.advance(ScreenshotManager::copyFailureSeconds);
        QVERIFY(!w.shown("copyFailure"));

        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.inTile(1, "removeButton")));
        QTRY_COMPARE(w.text("countText"), QStringLiteral("2 screenshots"));
        // The removed entry can no longer be found by its id.
        QVERIFY(!w.manager->item(second.id));
        // Nothing else ran: no open, no further copy.
        QVERIFY(w.workspace.opened.isEmpty());
        // Moving past any double-click wait shows that the click on remove did not also start a
        // delayed single-click copy.
        w.clock.advance(1.0);
        QCOMPARE(w.pasteboard.contents().string, std::optional<QString>(QStringLiteral("kept")));
    }

    void clearEmptiesTheTab() {
        World w;
        w.writeShots(3);
        QVERIFY(w.show());
        QTest::mouseClick(w.view.get(), Qt::LeftButton, {}, w.centreOf(w.find("clearButton")));
        QCOMPARE(w.text("countText"), QStringLiteral("0 screenshots"));
        QTRY_VERIFY(w.shown("emptyState"));
        QVERIFY(!w.shown("clearButton"));
        // Clear only empties the list: the three files are still in the folder.
        QCOMPARE(QDir(w.folder.path()).entryList(QDir::Files).size(), 3);
    }

    // A real drag under the X server's pointer, from a tile into a window of another process.
    void dragOutDeliversTheFile() {
        World w;
        w.writeShots(2);
        QVERIFY(w.show(QPoint(40, 40)));
        const QUrl expected = w.manager->items().first().url;

        // The drag starts at the centre of tile 0, mapped to screen coordinates, because the
        // pointer is moved on the X server.
        const QByteArray dropped = dragIntoDropTarget(w.view->mapToGlobal(w.centreOf(w.tile(0))));
        QCOMPARE(dropped, expected.toEncoded());
        // A drag copies nothing and opens nothing.
        QVERIFY(w.pasteboard.contents().image.isNull());
        QVERIFY(w.workspace.opened.isEmpty());
    }
};

// When the binary is started again as the drop target, it serves that role and returns before any
// test runs.
int main(int argc, char** argv) {
    if (isDropTargetCall(argc, argv))
        return runDropTarget(argc, argv);
    QApplication app(argc, argv);
    tst_ShotsTabView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ShotsTabView.moc"
