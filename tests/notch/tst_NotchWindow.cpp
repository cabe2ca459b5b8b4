/*
 * Drives a NotchWindow through fake screens, a fake pointer monitor and a fake frame clock, so
 * hover and animation are stepped by hand rather than by real input or time. Pointer moves decide
 * hover. animateHover starts an animation that advances only on frames.advance or settle, and each
 * frame hands the progress to the window frame, the pill view and the content model. Tests change
 * the fake screens and call change() to make the window refit. The last tests reach into the QML
 * scene to check the drag handler and the content row.
 */
#include "frame/QmlModule.h"
#include "notch/NotchWindow.h"

#include "files/FileShelfManager.h"
#include "notch/DragCatcherView.h"
#include "base/NotificationCenter.h"
#include "notch/NotchPillContentModel.h"
#include "notch/NotchPillView.h"

#include "FakeClock.h"
#include "FakeFileIcons.h"
#include "FakeFrameClock.h"
#include "FakePointerMonitor.h"
#include "FakeScreens.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"
#include "ScreenshotWorld.h"

#include <QQuickView>
#include <QTemporaryFile>
#include <QTest>

#include <cmath>

namespace {

// The built-in screen is 1440 x 900 at the origin with a 24-high top bar: the notch is 180 x 25, x 630 to 810.
const QPoint inside(720, 10);
// Below both the notch and the expanded pill, so moves here count as leaving.
const QPoint outside(720, 200);

// Members are built in declaration order, so the clock, world and fakes exist before the
// constructor makes the window that uses them; notch is declared last and so is destroyed first.
struct Fixture {
    FakeClock clock;
    PanelWorld world{clock};
    FakeScreens screens;
    FakePointerMonitor pointer;
    FakeFrameClock frames;
    // Counts calls of the hover callback given to the window.
    int hovers = 0;
    bool panelVisible = false;
    std::unique_ptr<NotchWindow> notch;

    Fixture() {
        screens.builtIn = QRect(0, 0, 1440, 900);
        // The last argument is the window's hover report; here it only counts.
        notch = std::make_unique<NotchWindow>(NotchWindow::Seams{screens, pointer, frames}, notchWindowView(),
                                              world.state, world.center, [this] { ++hovers; });
        // The window asks this when the pointer leaves, and while it returns true the pill stays
        // expanded.
        notch->isPanelVisible = [this] { return panelVisible; };
    }
    // Frames until the animation ends.
    void settle() { frames.runToEnd(); }
};

bool near(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

} // namespace

class tst_NotchWindow : public QObject {
    Q_OBJECT
private slots:
    // The module's QML types are registered before any test builds a window that loads them.
    void initTestCase() { registerStowlyQmlModule(); }

    void placedAtTheTopCentreOfTheBuiltInScreen_data() {
        QTest::addColumn<QRect>("builtIn");
        QTest::addColumn<int>("topBar");
        QTest::addColumn<QRect>("expected");
        // A top bar of 24 gives a 25-high notch and one of 30 gives 30; on a screen 1280 wide at x
        // 1920 the notch is centred at 1920 + (1280 − 180) / 2 = 2470.
        QTest::newRow("top bar under the minimum") << QRect(0, 0, 1440, 900) << 24 << QRect(630, 0, 180, 25);
        QTest::newRow("taller top bar") << QRect(0, 0, 1440, 900) << 30 << QRect(630, 0, 180, 30);
        QTest::newRow("built-in screen right of the main one")
            << QRect(1920, 0, 1280, 800) << 0 << QRect(2470, 0, 180, 25);
    }
    void placedAtTheTopCentreOfTheBuiltInScreen() {
        QFETCH(QRect, builtIn);
        QFETCH(int, topBar);
        QFETCH(QRect, expected);
        FakeClock clock;
        PanelWorld world{clock};
        FakeScreens screens;
        screens.main = QRect(0, 0, 1920, 1080);
        screens.builtIn = builtIn;
        screens.builtInTopBar = topBar;
        FakePointerMonitor pointer;
        FakeFrameClock frames;
        // An empty hover callback is passed because this test never moves the pointer.
        NotchWindow notch({screens, pointer, frames}, notchWindowView(), world.state, world.center, {});
        QCOMPARE(notch.frame(), expected);
        QVERIFY(notch.isShown());
        // It never takes the focus and stays above the other windows.
        QVERIFY(notch.window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(notch.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
        // The global and the local pointer monitor.
        QCOMPARE(pointer.installedCount(), 2);
    }

    void withoutABuiltInScreenTheMainOneHoldsIt() {
        Fixture f;
        f.screens.builtIn.reset();
        f.screens.main = QRect(0, 0, 1000, 700);
        // The visible area starts 30 down, so the top bar is 30 high and the notch is 180 x 30,
        // centred at (1000 − 180) / 2 = 410.
        f.screens.visible = QRect(0, 30, 1000, 670);
        f.screens.change();
        QCOMPARE(f.notch->frame(), QRect(410, 0, 180, 30));
    }

    void monitorsGoWithTheWindow() {
        Fixture f;
        QCOMPARE(f.pointer.installedCount(), 2);
        // Destroying the window removes both monitors, so a later move no longer reaches the hover
        // callback.
        f.notch.reset();
        QCOMPARE(f.pointer.installedCount(), 0);
        f.pointer.moveTo(inside);
        QCOMPARE(f.hovers, 0);
    }

    void everyMoveInsideReportsButExpandsOncePerEntry() {
        Fixture f;
        f.pointer.moveTo(inside);
        QVERIFY(f.notch->isHovered());
        QCOMPARE(f.hovers, 1);
        // The callback runs for each move inside, from the global or the local monitor. Only the
        // first move after entering starts an animation, and the generation counts those.
        QCOMPARE(f.notch->hoverAnimationGeneration(), 1);
        f.pointer.moveTo(inside + QPoint(5, 0), platform::PointerMonitor::Scope::local);
        f.pointer.moveTo(inside + QPoint(10, 0));
        QCOMPARE(f.hovers, 3);
        QCOMPARE(f.notch->hoverAnimationGeneration(), 1);
        f.settle();
        QCOMPARE(f.notch->hoverProgress(), 1.0);
        // Outside with the panel hidden: collapses; a second entry expands again.
        f.pointer.moveTo(outside);
        QVERIFY(!f.notch->isHovered());
        f.settle();
        QCOMPARE(f.notch->hoverProgress(), 0.0);
        f.pointer.moveTo(inside);
        // Each animation started raises the generation: entering made 1, the collapse on leaving
        // made 2 and entering again made 3.
        QCOMPARE(f.notch->hoverAnimationGeneration(), 3);
        QCOMPARE(f.hovers, 4);
    }

    void outsideWhileThePanelIsVisibleHolds() {
        Fixture f;
        f.pointer.moveTo(inside);
        f.settle();
        f.panelVisible = true;
        // While the panel is visible, moves outside neither collapse the pill, start frames nor
        // call the hover callback.
        f.pointer.moveTo(outside);
        f.pointer.moveTo(outside + QPoint(0, 100));
        QVERIFY(f.notch->isHovered());
        QCOMPARE(f.frames.running(), 0);
        QCOMPARE(f.notch->hoverProgress(), 1.0);
        QCOMPARE(f.hovers, 1);
        // Once the panel is gone, the next move outside collapses it.
        f.panelVisible = false;
        f.pointer.moveTo(outside);
        QVERIFY(!f.notch->isHovered());
        f.settle();
        QCOMPARE(f.notch->hoverProgress(), 0.0);
    }

    void movesOutsideAtRestDoNothing() {
        Fixture f;
        f.pointer.moveTo(outside);
        f.pointer.moveTo(QPoint(625, 10)); // where the expanded pill's ear would be
        QVERIFY(!f.notch->isHovered());
        // Hover starts only inside the rest-size notch, so points the expanded pill would cover
        // start nothing.
        QCOMPARE(f.notch->hoverAnimationGeneration(), 0);
        QCOMPARE(f.hovers, 0);
    }

    void expansionFollowsTheEaseToAnExactLastFrame() {
        Fixture f;
        f.pointer.moveTo(inside);
        // Nothing moves before the first frame.
        QCOMPARE(f.notch->hoverProgress(), 0.0);
        f.frames.advance(0.25); // u = 0.5 of the 0.5 s
        QVERIFY(near(f.notch->hoverProgress(), 0.5));
        // Each frame hands the same progress to the content model and the pill view as to the
        // window.
        QCOMPARE(f.notch->contentModel()->hoverProgress(), f.notch->hoverProgress());
        QCOMPARE(f.notch->pillView()->hoverProgress(), f.notch->hoverProgress());
        f.frames.advance(0.2);
        // After 0.45 of the 0.5 s the eased value is close to 1 but below it, and the animation is
        // still running.
        QVERIFY(f.notch->hoverProgress() > 0.9 && f.notch->hoverProgress() < 1.0);
        QCOMPARE(f.frames.running(), 1);
        // A frame at or past the end sets exactly 1 and stops the animation; the full frame is 200
        // x 33 at (1440 − 200) / 2 = 620.
        f.frames.advance(0.0501);
        QVERIFY(f.notch->hoverProgress() == 1.0);
        QCOMPARE(f.frames.running(), 0);
        QCOMPARE(f.notch->frame(), QRect(620, 0, 200, 33));
    }

    void animationsTakeTheirTime_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("seconds");
        QTest::newRow("expand from rest") << 0.0 << 1.0 << 0.5;
        QTest::newRow("collapse from full hover") << 1.0 << 0.0 << 0.44;
        QTest::newRow("expansion reversed at 0.3") << 0.3 << 0.0 << 0.16;
        QTest::newRow("collapse interrupted at 0.8") << 0.8 << 1.0 << 0.17;
        QTest::newRow("collapse from 0.35") << 0.35 << 0.0 << 0.16;
    }
    void animationsTakeTheirTime() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, seconds);
        Fixture f;
        // applyHoverProgress sets the start directly, and animateHover then runs to the target
        // over the row's duration, for example 0.44 s for 1 to 0.
        f.notch->applyHoverProgress(from);
        f.notch->animateHover(to);
        // Half the time gives the midpoint, as the ease is symmetric. At 0.002 before the end the
        // target is not reached, and 0.003 later it is.
        f.frames.advance(seconds / 2);
        QVERIFY(near(f.notch->hoverProgress(), (from + to) / 2));
        f.frames.advance(seconds / 2 - 0.002);
        QVERIFY(f.notch->hoverProgress() != to);
        QCOMPARE(f.frames.running(), 1);
        // The last frame puts the target exactly, not a value eased to nearly it.
        f.frames.advance(0.003);
        QVERIFY(f.notch->hoverProgress() == to);
        QCOMPARE(f.frames.running(), 0);
    }

    void enteringAndLeavingWithinOneFrameLeavesItAtRest() {
        Fixture f;
        f.pointer.moveTo(inside);
        f.pointer.moveTo(outside);
        // Entering and then leaving starts two animations, but no frame ran between them, so the
        // progress never left 0.
        QCOMPARE(f.notch->hoverAnimationGeneration(), 2);
        QCOMPARE(f.notch->hoverProgress(), 0.0);
        f.settle();
        QCOMPARE(f.notch->hoverProgress(), 0.0);
        QCOMPARE(f.notch->frame(), QRect(630, 0, 180, 25));
    }

    void aSnapSupersedesRunningAnimations() {
        Fixture f;
        f.pointer.moveTo(inside);
        f.frames.advance(0.1);
        const double now = f.notch->hoverProgress();
        // Within 0.001 of where it is: set at once, and the expansion changes nothing more.
        f.notch->animateHover(now + 0.0005);
        QCOMPARE(f.notch->hoverProgress(), now + 0.0005);
        f.frames.advance(0.1);
        QCOMPARE(f.notch->hoverProgress(), now + 0.0005);
        // The snap also stopped the expansion that was running, so no animation is left running.
        QCOMPARE(f.frames.running(), 0);
        // Targets are clamped.
        f.notch->animateHover(7);
        f.settle();
        QCOMPARE(f.notch->hoverProgress(), 1.0);
    }

    void theOwnersCollapse() {
        Fixture f;
        f.pointer.moveTo(inside);
        f.settle();
        f.notch->setHovered(false);
        // setHovered(false) clears the flag without animating, and animateHover(0) then collapses
        // over 0.44 s. After 0.22 s the progress is 0.5, which gives a 190 x 29 frame at x 625.
        f.notch->animateHover(0);
        f.frames.advance(0.22); // half of 0.44 s
        QVERIFY(near(f.notch->hoverProgress(), 0.5));
        QCOMPARE(f.notch->frame(), QRect(625, 0, 190, 29));
        f.settle();
        QCOMPARE(f.notch->frame(), QRect(630, 0, 180, 25));
    }

    void aScreenChangeKeepsTheExpansionAndRefits() {
        Fixture f;
        f.pointer.moveTo(inside);
        f.settle();
        f.screens.builtIn = QRect(0, 0, 1920, 1200);
        f.screens.builtInTopBar = 32;
        f.screens.change();
        // The notch is measured again from the new top bar of 32 while the progress stays 1, so
        // the full frame is 200 x 40, centred at (1920 − 200) / 2 = 860.
        QCOMPARE(f.notch->notchSize(), (NotchGeometry::NotchSize{180, 32}));
        QCOMPARE(f.notch->hoverProgress(), 1.0);
        QCOMPARE(f.notch->frame(), QRect(860, 0, 200, 40));
        // The hot zone follows the new notch.
        f.pointer.moveTo(QPoint(960, 31));
        QVERIFY(f.notch->isHovered());
    }

    void withoutAScreenEverythingIsKept() {
        Fixture f;
        // With neither screen present, the last size and frame are kept. Moves, even to a point
        // inside that frame, neither hover nor call back.
        f.screens.builtIn.reset();
        f.screens.main.reset();
        f.screens.change();
        QCOMPARE(f.notch->notchSize(), (NotchGeometry::NotchSize{180, 25}));
        QCOMPARE(f.notch->frame(), QRect(630, 0, 180, 25));
        f.pointer.moveTo(QPoint(0, 0));
        f.pointer.moveTo(inside);
        QVERIFY(!f.notch->isHovered());
        QCOMPARE(f.hovers, 0);
    }

    void aDragEnteringAsksForTheShelf() {
        Fixture f;
        QStringList posted;
        // The observer's lambda writes to the local list, so it is removed by its token before the
        // test ends.
        const int token = f.world.center.addObserver(Notifications::switchToFileShelf, this,
                                                     [&](const QVariant&) { posted.append("shelf"); });
        auto* host = qobject_cast<DragCatcherView*>(qobject_cast<QQuickView*>(f.notch->window())->rootObject());
        QVERIFY(host && host->onDragEntered);
        // A drag carrying a URI list asks for the shelf tab, posts the notification and calls the
        // hover callback once, without marking the pill hovered.
        host->onDragEntered({QStringLiteral("text/uri-list")});
        QCOMPARE(f.world.state.requestedTab(), std::optional(StowlyTab::shelf));
        QCOMPARE(posted, QStringList{"shelf"});
        QCOMPARE(f.hovers, 1);
        // The pill itself expands only through pointer moves.
        QVERIFY(!f.notch->isHovered());
        f.world.center.removeObserver(token);
        // Without a drop intake a drop is refused.
        QVERIFY(!host->onDrop(nullptr));
    }

    void theRowShowsWhatThereIs() {
        Fixture f;
        ScreenshotWorld shots;
        FakeFileIcons icons;
        FileShelfManager shelf(icons, f.clock);
        f.notch->setShelf(&shelf);
        // Lazy makes the manager on get(). It is called here, after the window holds the Lazy, so
        // the manager exists when unseen counts are set below.
        Lazy<ScreenshotManager> screenshots([&] { return &shots.start(); });
        f.notch->setScreenshots(&screenshots);
        screenshots.get();
        auto* root = qobject_cast<QQuickView*>(f.notch->window())->rootObject();
        QQuickItem* content = findItem(root, "pillContent");
        QVERIFY(content);
        NotchPillContentModel* model = f.notch->contentModel();

        // Nothing to count: invisible at rest, fading in with the hover.
        QCOMPARE(model->hasContent(), false);
        QCOMPARE(content->opacity(), 0.0);
        // With nothing to show, the row's opacity follows the hover progress, 0.5 at 0.5.
        f.notch->applyHoverProgress(0.5);
        QCOMPARE(content->opacity(), 0.5);
        f.notch->applyHoverProgress(0);

        // Three history entries: the clipboard pair alone, and the row shows at rest.
        f.notch->setClipboard(&f.world.clipboard);
        for (const char* text : {"a", "b", "c"})
            f.world.clipboard.addItem(ClipboardContent::fromText(QString::fromLatin1(text)), QStringLiteral("Drop"));
        // Once the clipboard has entries, the row is fully opaque even at rest and shows only the
        // clipboard count and the tray symbol.
        QCOMPARE(model->clipboardCount(), 3);
        QCOMPARE(content->opacity(), 1.0);
        QVERIFY(findItem(root, "clipboardCount")->isVisible());
        QCOMPARE(findItem(findItem(root, "clipboardCount"), "countText")->property("text").toString(), "3");
        QVERIFY(!findItem(root, "shelfCount")->isVisible());
        QVERIFY(!findItem(root, "unseenDot")->isVisible());
        QVERIFY(findItem(root, "traySymbol")->isVisible());

        // A file on the shelf and an unseen screenshot bring their marks.
        QTemporaryFile file;
        QVERIFY(file.open());
        shelf.addFile(QUrl::fromLocalFile(file.fileName()));
        // The shelf count and the unseen dot appear with their data, and the dot hides again when
        // the unseen count goes back to 0.
        shots.manager->setUnseenCount(2);
        QVERIFY(findItem(root, "shelfCount")->isVisible());
        QCOMPARE(findItem(findItem(root, "shelfCount"), "countText")->property("text").toString(), "1");
        QVERIFY(findItem(root, "unseenDot")->isVisible());
        shots.manager->setUnseenCount(0);
        QVERIFY(!findItem(root, "unseenDot")->isVisible());

        // The row's padding grows with the ears and it rises a point.
        f.notch->applyHoverProgress(1);
        QCOMPARE(model->horizontalPadding(), 22.0);
        QCOMPARE(model->lift(), 3.0);
        // At full hover the padding is 22, and the tray symbol, which comes first in the row, sits
        // at x 22.
        QCOMPARE(findItem(root, "traySymbol")->x(), 22.0);
    }

    void aManagerThatGoesCountsAsEmpty() {
        Fixture f;
        FakeFileIcons icons;
        auto shelf = std::make_unique<FileShelfManager>(icons, f.clock);
        QTemporaryFile file;
        QVERIFY(file.open());
        shelf->addFile(QUrl::fromLocalFile(file.fileName()));
        f.notch->setShelf(shelf.get());
        QCOMPARE(f.notch->contentModel()->shelfCount(), 1);
        // Destroying the shelf manager drops the count to 0 instead of keeping the last value.
        shelf.reset();
        QCOMPARE(f.notch->contentModel()->shelfCount(), 0);
    }
};

QTEST_MAIN(tst_NotchWindow)
#include "tst_NotchWindow.moc"
