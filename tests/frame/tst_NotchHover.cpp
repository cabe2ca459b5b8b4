/*
 * Exercises how AppDelegate opens and hides the panel when the pointer hovers the notch, with
 * fakes standing in for the clock, screens, pointer monitor, frame clock, status item and panel
 * window. Each Fixture launches a delegate whose subsystem makers return a FakePanelWindow and a
 * real NotchWindow. The fixture keeps a pointer to the panel, a count of notches made and the
 * notch's hover callback. Tests move the fake pointer, advance the fake clock past or short of the
 * hide delay, and run the frame clock to finish the pill's animation. They then check the panel's
 * recorded calls and the hover flags of notchHover() and the notch.
 */
#include "frame/AppDelegate.h"

#include "notch/DragCatcherView.h"
#include "frame/QmlModule.h"
#include "notch/NotchWindow.h"

#include "FakeAppSubsystems.h"
#include "FakeClock.h"
#include "FakeFrameClock.h"
#include "FakePanelWindow.h"
#include "FakePointerMonitor.h"
#include "FakeScreens.h"
#include "FakeStatusItem.h"
#include "PanelWorld.h"

#include <QQuickView>
#include <QTest>

namespace {

// The built-in screen 1440 x 900 at the origin: the notch is x 630 to 810, y 0 to 25; a panel opened from it is
// 380 x 460 at (530, 0).
const QPoint onNotch(720, 10);
// Worked from the notch: its centre x is (630 + 810) / 2 = 720, so a 380-wide panel centred under
// it starts at 720 - 190 = 530, flush with the top of the screen.
const QRect panelBelowNotch(530, 0, 380, 460);

// Declaration order matters: delegate is declared after the fakes it is given references to, so it
// is destroyed before them.
struct Fixture {
    FakeClock clock;
    PanelWorld world{clock};
    FakeStatusItem statusItem;
    FakeScreens screens;
    FakePointerMonitor pointer;
    FakeFrameClock frames;
    // Set by panelMaker when the delegate makes its panel. The delegate owns the window, so this
    // pointer is only good while the delegate keeps it.
    FakePanelWindow* panel = nullptr;
    FakeAppSubsystems subsystems;
    std::unique_ptr<AppDelegate> delegate;
    // Counts calls of notchMaker, so a test can tell a reused notch from a newly made one.
    int notchesMade = 0;
    // What the last notch made calls on a hover.
    std::function<void()> hover;

    explicit Fixture(bool showNotch = true) {
        // The status item at x 1500 lies on the main screen, not on the built-in screen that holds
        // the notch.
        screens.main = QRect(1440, 0, 1920, 1080);
        screens.builtIn = QRect(0, 0, 1440, 900);
        world.settings.setShowNotch(showNotch);
        statusItem.geometry = QRect(1500, 0, 24, 24);
        subsystems.panelMaker = [this] {
            auto p = std::make_unique<FakePanelWindow>();
            panel = p.get();
            return p;
        };
        // Keeps a copy of the hover callback before moving it into the NotchWindow, so a test can
        // invoke the hover without moving the pointer.
        subsystems.notchMaker = [this](std::function<void()> onHover) {
            ++notchesMade;
            hover = onHover;
            return std::make_unique<NotchWindow>(NotchWindow::Seams{screens, pointer, frames}, notchWindowView(),
                                                 world.state, world.center, std::move(onHover));
        };
        // The fakes are passed by reference or pointer, so tests can steer the delegate by
        // changing them after launch.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Seams{statusItem, screens, nullptr, &pointer, &clock},
                                                 world.settings, subsystems);
        // Launch always makes the panel, and makes the notch only when the setting is on.
        delegate->applicationDidFinishLaunching();
    }
    // Null while the notch is switched off or was never made.
    NotchWindow* notch() const { return delegate->notchHover().notchWindow(); }
    // One move onto the notch opens the panel. Running the frame clock to its end completes the
    // pill's expansion, which is why hoverProgress() reads 1.0 afterwards.
    void openFromNotch() {
        pointer.moveTo(onNotch);
        frames.runToEnd();
    }
};

} // namespace

class tst_NotchHover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void theSettingDecidesWhetherLaunchMakesTheNotch() {
        Fixture on(true);
        QVERIFY(on.notch());
        QCOMPARE(on.notchesMade, 1);
        Fixture off(false);
        QVERIFY(!off.notch());
        QCOMPARE(off.notchesMade, 0);
        // The panel is made either way.
        QVERIFY(off.panel);
    }

    // Starts with the setting off so the switch alone decides. Switching off while already off
    // makes nothing, and switching on twice keeps the first notch.
    void theSwitchMakesAndDropsTheNotch() {
        Fixture f(false);
        f.delegate->notchHover().setNotchWindowEnabled(false);
        QCOMPARE(f.notchesMade, 0);
        f.delegate->notchHover().setNotchWindowEnabled(true);
        NotchWindow* made = f.notch();
        QVERIFY(made && made->isShown());
        f.delegate->notchHover().setNotchWindowEnabled(true);
        QCOMPARE(f.notch(), made);
        QCOMPARE(f.notchesMade, 1);
        f.delegate->notchHover().setNotchWindowEnabled(false);
        QVERIFY(!f.notch());
        // Its pointer monitors went with it.
        QCOMPARE(f.pointer.installedCount(), 0);
        // With the notch gone, a move onto where it was opens nothing.
        f.pointer.moveTo(onNotch);
        QVERIFY(!f.panel->isVisible());
    }

    void hoveringTheNotchOpensThePanelBelowIt() {
        Fixture f;
        f.openFromNotch();
        QVERIFY(f.panel->isVisible());
        QCOMPARE(f.panel->expandedFrame(), std::optional(panelBelowNotch));
        QVERIFY(f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(f.delegate->notchHover().isTrackingHover());
        QVERIFY(f.notch()->isHovered());
        QCOMPARE(f.notch()->hoverProgress(), 1.0);
        // More moves on the notch neither reopen nor re-arm anything.
        f.pointer.moveTo(onNotch + QPoint(3, 3));
        QCOMPARE(f.panel->calls, QStringList{"show"});
        // Down into the panel: it stays, and so does the expanded pill.
        f.pointer.moveTo(QPoint(720, 300));
        // One second is far past the 0.06 s hide delay, so any pending hide would have fired.
        f.clock.advance(1);
        QVERIFY(f.panel->isVisible());
        QVERIFY(!f.delegate->notchHover().isHoverHidePending());
        QVERIFY(f.notch()->isHovered());
    }

    void leavingBothHidesAfterTheDelay() {
        Fixture f;
        f.openFromNotch();
        f.pointer.moveTo(QPoint(1000, 700));
        QVERIFY(f.delegate->notchHover().isHoverHidePending());
        // The delay is 0.06 s, not restarted by further moves outside.
        f.clock.advance(0.03);
        // This second move outside leaves the pending hide as it is. The clock total after the
        // next advance, 0.03 + 0.0299 = 0.0599 s, is still short of 0.06 s.
        f.pointer.moveTo(QPoint(1010, 700));
        f.clock.advance(0.0299);
        QCOMPARE(f.panel->calls, QStringList{"show"});
        // Adding 0.0002 s brings the total to 0.0601 s, past the delay, so the hide fires.
        f.clock.advance(0.0002);
        QCOMPARE(f.panel->calls, (QStringList{"show", "hide"}));
        QVERIFY(!f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(!f.delegate->notchHover().isTrackingHover());
        QVERIFY(!f.notch()->isHovered());
        f.frames.runToEnd();
        QCOMPARE(f.notch()->hoverProgress(), 0.0);
    }

    void nearTheEdgesCounts_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("hides");
        // The panel is x 530 to 909, y 0 to 459; the notch x 630 to 809, y 0 to 24 (33 high when expanded).
        QTest::newRow("15 below the panel") << QPoint(720, 474) << false;
        // Points within 15 pixels of the panel still count as inside: 474 - 459 = 15 and 924 - 909
        // = 15 keep it open, while 475 is 16 below and hides.
        QTest::newRow("16 below the panel") << QPoint(720, 475) << true;
        QTest::newRow("15 right of the panel") << QPoint(924, 200) << false;
        QTest::newRow("far right") << QPoint(1200, 20) << true;
    }
    void nearTheEdgesCounts() {
        QFETCH(QPoint, point);
        QFETCH(bool, hides);
        Fixture f;
        f.openFromNotch();
        f.pointer.moveTo(point);
        QCOMPARE(f.delegate->notchHover().isHoverHidePending(), hides);
        // 0.1 s exceeds the 0.06 s delay, so by now a pending hide has fired.
        f.clock.advance(0.1);
        QCOMPARE(f.panel->calls.contains("hide"), hides);
    }

    void comingBackBeforeTheDelayKeepsItOpen() {
        Fixture f;
        f.openFromNotch();
        f.pointer.moveTo(QPoint(1000, 700));
        f.clock.advance(0.03);
        // Returning into the panel within the delay cancels the pending hide.
        f.pointer.moveTo(QPoint(800, 300));
        QVERIFY(!f.delegate->notchHover().isHoverHidePending());
        f.clock.advance(0.1);
        QVERIFY(!f.panel->calls.contains("hide"));

        // Back inside without any move being seen: the timer finds the pointer inside and stands down.
        f.pointer.moveTo(QPoint(1000, 700));
        // Sets the position directly, so no move is reported. Only the timer's own check of the
        // position can keep the panel open.
        f.pointer.position = QPoint(800, 300);
        f.clock.advance(0.1);
        QVERIFY(!f.panel->calls.contains("hide"));
        QVERIFY(!f.delegate->notchHover().isHoverHidePending());
        // The next exit schedules a new hide.
        f.pointer.moveTo(QPoint(1000, 700));
        QVERIFY(f.delegate->notchHover().isHoverHidePending());
        f.clock.advance(0.1);
        QVERIFY(f.panel->calls.contains("hide"));
    }

    void becomingKeyPinsThePanel() {
        Fixture f;
        f.openFromNotch();
        // Becoming key ends hover tracking, so leaving afterwards no longer schedules a hide.
        emit f.panel->didBecomeKey();
        QVERIFY(!f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(!f.delegate->notchHover().isTrackingHover());
        QVERIFY(!f.notch()->isHovered());
        f.pointer.moveTo(QPoint(1000, 700));
        f.clock.advance(1);
        QVERIFY(f.panel->isVisible());
        QVERIFY(!f.panel->calls.contains("hide"));
    }

    void hoveringWhileThePanelIsOpenFromTheIconChangesNothing() {
        Fixture f;
        // Opening from the icon does not count as a hover opening, so the hover neither moves the
        // panel nor starts tracking.
        f.delegate->togglePanel();
        const auto placed = f.panel->expandedFrame();
        f.pointer.moveTo(onNotch);
        QCOMPARE(f.panel->expandedFrame(), placed);
        QVERIFY(!f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(!f.delegate->notchHover().isTrackingHover());
        // The pill expanded for the hover and stays while the panel is open...
        f.pointer.moveTo(QPoint(1000, 700));
        QVERIFY(f.notch()->isHovered());
        f.clock.advance(1);
        QVERIFY(f.panel->isVisible());
        // ...and collapses when the toggle hides the panel.
        f.delegate->togglePanel();
        QVERIFY(!f.notch()->isHovered());
    }

    void theToggleHidesAPanelOpenedFromTheNotch() {
        Fixture f;
        f.openFromNotch();
        f.delegate->togglePanel();
        QCOMPARE(f.panel->calls, (QStringList{"show", "hide"}));
        QVERIFY(!f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(!f.delegate->notchHover().isTrackingHover());
        QVERIFY(!f.notch()->isHovered());
    }

    void aClickElsewhereHidesAndTheNextOpeningStartsAfresh() {
        Fixture f;
        f.openFromNotch();
        // The panel folds itself; once it is out it loses the key status.
        f.panel->hideAnimated();
        f.panel->finishHide();
        QVERIFY(!f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(!f.notch()->isHovered());
        // Lets the pill's collapse finish before the next hover.
        f.frames.runToEnd();
        // Takes the pointer off the notch, so the move in openFromNotch arrives from outside the
        // notch.
        f.pointer.moveTo(QPoint(1000, 700));
        f.openFromNotch();
        QVERIFY(f.panel->isVisible());
        QVERIFY(f.delegate->notchHover().panelOpenedViaHover());
        QVERIFY(f.delegate->notchHover().isTrackingHover());
    }

    void withoutTheNotchThePanelAloneCounts() {
        Fixture f;
        f.openFromNotch();
        f.delegate->notchHover().setNotchWindowEnabled(false);
        // With the notch off, only the panel and its margin count: 470 is 11 below the panel's
        // last row 459, inside the margin.
        f.pointer.moveTo(QPoint(720, 470));
        f.clock.advance(0.1);
        QVERIFY(f.panel->isVisible());
        QVERIFY(!f.panel->calls.contains("hide"));
        // 480 is 21 below the panel, outside the margin, so the hide follows once the delay has
        // passed.
        f.pointer.moveTo(QPoint(720, 480));
        f.clock.advance(0.1);
        QVERIFY(f.panel->calls.contains("hide"));
    }

    void aDragOverTheNotchOpensThePanel() {
        Fixture f;
        // The notch window's root object is the DragCatcherView. A drag of file URLs entering it
        // opens the panel as a hover does, and also requests the shelf tab.
        auto* host = qobject_cast<DragCatcherView*>(qobject_cast<QQuickView*>(f.notch()->window())->rootObject());
        host->onDragEntered({QStringLiteral("text/uri-list")});
        QVERIFY(f.panel->isVisible());
        QCOMPARE(f.panel->expandedFrame(), std::optional(panelBelowNotch));
        QVERIFY(f.delegate->notchHover().panelOpenedViaHover());
        QCOMPARE(f.world.state.requestedTab(), std::optional(StowlyTab::shelf));
    }

    void withoutAnyScreenAHoverShowsNothing() {
        Fixture f;
        // Both screens are optional; clearing them leaves the delegate no screen to place the
        // panel on.
        f.screens.builtIn.reset();
        f.screens.main.reset();
        // Invokes the notch's hover callback directly instead of moving the pointer.
        f.hover();
        QVERIFY(!f.panel->isVisible());
        QVERIFY(f.delegate->notchHover().panelOpenedViaHover());
        // The hover still counts as a hover opening although nothing is shown, and leaving
        // schedules no hide.
        f.pointer.moveTo(QPoint(1000, 700));
        QVERIFY(!f.delegate->notchHover().isHoverHidePending());
    }
};

QTEST_MAIN(tst_NotchHover)
#include "tst_NotchHover.moc"
