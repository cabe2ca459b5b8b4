/*
 * Checks how the app delegate connects the status item, the panel window and the app's subsystems.
 * The fakes append named events to one shared log, so tests can compare the order of calls. Each
 * test builds a Fixture, which by default has already launched and then cleared the log, so
 * assertions see only the calls the test itself causes. Clicks on the fake status item go either
 * to a menu or to the panel toggle. Placement tests feed icon and screen rectangles in and read
 * back the frame the delegate gave the panel.
 */
#include "frame/AppDelegate.h"

#include "FakeAppSubsystems.h"
#include "FakePanelWindow.h"
#include "FakeScreens.h"
#include "FakeStatusItem.h"
#include "MemoryUserDefaults.h"
#include "base/SettingsManager.h"
#include "base/Symbols.h"

#include <QTest>

using Button = platform::StatusClick::Button;

namespace {

// Owns every fake the delegate is handed. Members are built in declaration order and destroyed in
// reverse, so delegate goes first and the fakes it holds references to outlive it.
struct Fixture {
    MemoryUserDefaults defaults;
    FakeStatusItem statusItem;
    FakeScreens screens;
    QStringList log;
    // Filled in by panelMaker when the delegate asks for its panel. The delegate's unique_ptr owns
    // the object, so this pointer is only for inspection and stays null until that call.
    FakePanelWindow* panel = nullptr;
    FakeAppSubsystems subsystems;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<AppDelegate> delegate;

    explicit Fixture(bool launch = true) {
        settings = std::make_unique<SettingsManager>(defaults);
        statusItem.log = &log;
        subsystems.log = &log;
        // Gives ownership of each new fake panel to the caller while keeping a raw pointer, so
        // tests can read the panel's calls and visibility.
        subsystems.panelMaker = [this] {
            auto p = std::make_unique<FakePanelWindow>();
            panel = p.get();
            return p;
        };
        delegate = std::make_unique<AppDelegate>(AppDelegate::Seams{statusItem, screens}, *settings, subsystems);
        if (launch)
            delegate->applicationDidFinishLaunching();
        // Clearing after launch gives every test an empty log, so start-up entries such as "start"
        // never leak into later comparisons.
        log.clear();
    }
};

} // namespace

class tst_AppDelegate : public QObject {
    Q_OBJECT
private slots:
    // Launches by hand through Fixture(false) so the start-up order itself lands in the log:
    // status item first, then the panel, then start.
    void startUpAndTerminationRunInOrder() {
        Fixture f(false);
        f.delegate->applicationDidFinishLaunching();
        QCOMPARE(f.log, (QStringList{"statusItem", "panel", "start"}));
        // The tray draws the symbol table's "tray" glyph in the symbol font.
        QVERIFY(f.statusItem.shownGlyph);
        QCOMPARE(f.statusItem.shownGlyph->character, Symbols::glyph("tray"));
        QCOMPARE(f.statusItem.shownGlyph->fontFamily, Symbols::fontFamily());
        QCOMPARE(f.statusItem.shownDescription, QString("Stowly"));

        f.log.clear();
        f.delegate->applicationWillTerminate();
        QCOMPARE(f.log, (QStringList{"stop"}));
        // Termination leaves the panel alone and writes no settings.
        QVERIFY(f.panel->calls.isEmpty());
    }

    // Only plain or shifted left clicks toggle the panel. A control-left click is routed like any
    // right click and opens the menu.
    void statusClicksRoute_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opensMenu");
        QTest::newRow("left") << int(Button::left) << int(Qt::NoModifier) << false;
        QTest::newRow("left with shift") << int(Button::left) << int(Qt::ShiftModifier) << false;
        QTest::newRow("left with control") << int(Button::left) << int(Qt::ControlModifier) << true;
        QTest::newRow("right") << int(Button::right) << int(Qt::NoModifier) << true;
        QTest::newRow("right with control") << int(Button::right) << int(Qt::ControlModifier) << true;
    }

    void statusClicksRoute() {
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(bool, opensMenu);
        Fixture f;
        f.statusItem.click(Button(button), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.statusItem.menusShown, opensMenu ? 1 : 0);
        // Each click has exactly one outcome, a menu or a shown panel, never both.
        QCOMPARE(f.panel->isVisible(), !opensMenu);
    }

    // The fake status item picks the menu entry named by choose, or none when choose is empty. "-"
    // marks a separator, so entries 2 and 4 are Settings... and Quit Stowly.
    void menuNamesThePanelStateAndActs() {
        Fixture f;
        f.statusItem.click(Button::right);
        QCOMPARE(f.statusItem.menuTitles(), (QStringList{"Open Stowly", "-", "Settings...", "-", "Quit Stowly"}));
        QCOMPARE(f.statusItem.lastMenu[2].shortcut, QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QCOMPARE(f.statusItem.lastMenu[4].shortcut, QKeySequence(Qt::CTRL | Qt::Key_Q));

        f.statusItem.choose = "Open Stowly";
        f.statusItem.click(Button::right);
        QVERIFY(f.panel->isVisible());

        // While the hide animation runs the panel still counts as visible.
        f.statusItem.choose = "Hide Stowly";
        f.statusItem.click(Button::right);
        QCOMPARE(f.statusItem.menuTitles().first(), QString("Hide Stowly"));
        QCOMPARE(f.panel->calls.last(), QString("hide"));
        f.statusItem.choose.clear();
        f.statusItem.click(Button::right);
        QCOMPARE(f.statusItem.menuTitles().first(), QString("Hide Stowly"));

        f.statusItem.choose = "Settings...";
        f.statusItem.click(Button::right);
        f.statusItem.choose = "Quit Stowly";
        f.statusItem.click(Button::right);
        // Settings... and Quit Stowly are passed on to the subsystems, which log them in the order
        // chosen.
        QCOMPARE(f.log, (QStringList{"settings", "quit"}));
    }

    void leftClicksToggle() {
        Fixture f;
        f.statusItem.click(Button::left);
        QVERIFY(f.panel->isVisible());
        f.statusItem.click(Button::left);
        QCOMPARE(f.panel->calls, (QStringList{"show", "hide"}));
        // A second click during the fold still finds the panel visible and hides again.
        f.statusItem.click(Button::left);
        QCOMPARE(f.panel->calls, (QStringList{"show", "hide", "hide"}));
        // finishHide ends the fold; only then does the panel count as hidden, so the next left
        // click shows it.
        f.panel->finishHide();
        f.statusItem.click(Button::left);
        QCOMPARE(f.panel->calls.last(), QString("show"));
        QVERIFY(f.panel->isVisible());
    }

    void panelIsPlacedUnderTheIcon_data() {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("expected");
        // A 1440-wide screen whose visible area starts below a 24-pixel top bar. Centred row: icon
        // centre 700 + 12 = 712, minus half the 380 width gives 522. Right row: 1422 - 190 = 1232
        // is clamped to 1440 - 380 = 1060. Left row: -176 is clamped to 0. Tray at the bottom: the
        // panel's bottom meets the visible bottom, 876 - 460 = 416.
        const QRect visible(0, 24, 1440, 876);
        QTest::newRow("centred under the icon") << QRect(700, 0, 24, 24) << visible << QRect(522, 24, 380, 460);
        QTest::newRow("kept inside on the right") << QRect(1410, 0, 24, 24) << visible << QRect(1060, 24, 380, 460);
        QTest::newRow("kept inside on the left") << QRect(2, 0, 24, 24) << visible << QRect(0, 24, 380, 460);
        QTest::newRow("tray at the bottom")
            << QRect(700, 876, 24, 24) << QRect(0, 0, 1440, 876) << QRect(522, 416, 380, 460);
    }

    void panelIsPlacedUnderTheIcon() {
        QFETCH(QRect, icon);
        QFETCH(QRect, visible);
        QFETCH(QRect, expected);
        Fixture f;
        f.statusItem.geometry = icon;
        f.screens.visible = visible;
        f.delegate->togglePanel();
        // The delegate stores the placement as the expanded frame, and the panel ends up at that
        // same rectangle.
        QCOMPARE(f.panel->expandedFrame(), std::optional<QRect>(expected));
        QCOMPARE(f.panel->frame(), expected);
    }

    // Without a tray the panel hangs centred from the top of the main screen's visible frame.
    void noTrayPlacement_data() {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("expected");
        // x is the visible left plus half the visible width minus half the panel: 0 + 720 - 190 =
        // 530, and on a second screen 1440 + 960 - 190 = 2210.
        QTest::newRow("under a top bar") << QRect(0, 24, 1440, 876) << QRect(530, 24, 380, 460);
        QTest::newRow("main screen right of another") << QRect(1440, 0, 1920, 1080) << QRect(2210, 0, 380, 460);
    }

    void noTrayPlacement() {
        QFETCH(QRect, visible);
        QFETCH(QRect, expected);
        Fixture f;
        f.statusItem.trayAvailable = false;
        f.statusItem.geometry.reset();
        f.screens.visible = visible;
        f.delegate->showPanelAtTopOfMainScreen();
        QCOMPARE(f.panel->calls, QStringList{"show"});
        QCOMPARE(f.panel->frame(), expected);
        QVERIFY(f.panel->isVisible());
    }

    void noTrayPlacementWithoutAScreenShowsNothing() {
        Fixture f;
        f.statusItem.trayAvailable = false;
        f.screens.visible.reset();
        f.delegate->showPanelAtTopOfMainScreen();
        // With neither tray nor screen there is no frame to compute, so the panel is never asked
        // to show.
        QVERIFY(f.panel->calls.isEmpty());
        QVERIFY(!f.panel->isVisible());
    }

    void placementFailures() {
        {
            // No icon: nothing is shown.
            Fixture f;
            f.statusItem.geometry.reset();
            f.delegate->togglePanel();
            QVERIFY(!f.panel->isVisible());
            QVERIFY(f.panel->calls.isEmpty());
        }
        {
            // No screen: shown at the earlier frame, if there is one.
            Fixture f;
            f.screens.visible.reset();
            f.delegate->togglePanel();
            // The delegate still asks the panel to show, but no frame was ever set, so the panel
            // stays hidden.
            QCOMPARE(f.panel->calls, QStringList{"show"});
            QVERIFY(!f.panel->isVisible());
            // Once the panel holds an expanded frame, a later show with no screen reuses that
            // frame instead of computing one.
            f.panel->setExpandedFrame(QRect(5, 6, 380, 460));
            f.delegate->showPanelBelowStatusItem();
            QCOMPARE(f.panel->frame(), QRect(5, 6, 380, 460));
        }
    }
};

QTEST_GUILESS_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
