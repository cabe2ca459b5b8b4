/*
 * Drives a launched AppDelegate through hand-fed key monitors and checks which key events toggle
 * the panel and which start or end dictation, along with the X11 monitor's standalone helpers. The
 * Fixture wires fakes into the delegate, keeps the panel it creates and logs each begin or end
 * call. Tests then feed FakeKeyMonitor events in local or global scope. Global events reach the
 * delegate only after Fixture::settle runs the event loop, while local flag changes act at once,
 * so each test's order of feeding and settling matters. The X11 cases turn a raw X key state into
 * flags through a fixed evdev modifier map.
 */
#include "frame/AppDelegate.h"
#include "base/SettingsManager.h"
#include "platform/linux/X11KeyMonitor.h"

#include "FakeAppSubsystems.h"
#include "FakeKeyMonitor.h"
#include "FakePanelWindow.h"
#include "FakeScreens.h"
#include "FakeStatusItem.h"
#include "MemoryUserDefaults.h"

#include <QCoreApplication>
#include <QTest>

#include <X11/keysym.h>

using Scope = platform::KeyMonitor::Scope;
using X11KeyMonitor = platform::linux_::X11KeyMonitor;

namespace {

// The push-to-talk bit as the monitors report it; tests OR it into flags to mean the key is held.
constexpr quint32 fn = platform::KeyMonitor::functionFlag;
// Used as some other modifier flag, so tests can change the flags while the push-to-talk bit stays
// as it was.
constexpr quint32 shiftFlag = 0x20000;

// A launched delegate whose monitors are fed by hand; it logs each panel call and dictation step.
struct Fixture {
    MemoryUserDefaults defaults;
    SettingsManager settings{defaults};
    FakeStatusItem statusItem;
    FakeScreens screens;
    FakeKeyMonitor keys;
    // Set by panelMaker when the delegate builds its panel; tests read its calls log through it.
    FakePanelWindow* panel = nullptr;
    // Holds "begin" and "end" in the order the delegate starts and stops dictation.
    QStringList dictation;
    FakeAppSubsystems subsystems;
    // Declared last so it is destroyed first, before the fakes and settings it was given
    // references to.
    std::unique_ptr<AppDelegate> delegate;

    Fixture() {
        statusItem.geometry = QRect(700, 0, 24, 24);
        screens.visible = QRect(0, 24, 1440, 876);
        subsystems.panelMaker = [this] {
            auto p = std::make_unique<FakePanelWindow>();
            panel = p.get();
            return p;
        };
        subsystems.onBegin = [this] { dictation.append("begin"); };
        subsystems.onEnd = [this] { dictation.append("end"); };
        // Passing &keys makes the delegate install its monitors on the fake, so tests can fire
        // them by hand.
        delegate = std::make_unique<AppDelegate>(AppDelegate::Seams{statusItem, screens, &keys}, settings, subsystems);
        // Once the constructor returns, panel is set and three monitors are installed, as the
        // tests below rely on.
        delegate->applicationDidFinishLaunching();
    }
    // Lets the work that the global monitors hand to the main thread run.
    static void settle() { QCoreApplication::processEvents(); }
};

// The modifier map of an ordinary evdev keyboard: Alt on Mod1, Num Lock on Mod2, Super on Mod4, AltGr on Mod5.
X11KeyMonitor::ModifierRoles evdevRoles() {
    // Index i holds the keysyms bound to X modifier i, in the order Shift, Lock, Control, Mod1 to
    // Mod5; Mod3 at index 5 stays empty.
    std::array<std::vector<quint32>, 8> keysyms;
    keysyms[0] = {XK_Shift_L, XK_Shift_R};
    keysyms[1] = {XK_Caps_Lock};
    keysyms[2] = {XK_Control_L, XK_Control_R};
    keysyms[3] = {XK_Alt_L, XK_Alt_R, XK_Meta_L};
    keysyms[4] = {XK_Num_Lock};
    keysyms[6] = {XK_Super_L, XK_Super_R, XK_Hyper_L};
    keysyms[7] = {XK_ISO_Level3_Shift, XK_Mode_switch};
    return X11KeyMonitor::rolesFromKeysyms(keysyms);
}

} // namespace

class tst_KeyMonitors : public QObject {
    Q_OBJECT

private slots:
    void theToggleKeyWithTheModifiersOfAnXKeyState_data() {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("xState");
        QTest::addColumn<bool>("talkKeyHeld");
        QTest::addColumn<bool>("toggles");
        // Core X state masks, one bit per modifier; bit 13 is the low bit of the XKB group field.
        const int shift = 1 << 0, lock = 1 << 1, control = 1 << 2, mod1 = 1 << 3, mod2 = 1 << 4, mod4 = 1 << 6,
                  mod5 = 1 << 7, group2 = 1 << 13;
        const int grave = platform::KeyMonitor::toggleKeyCode;
        QTest::newRow("alone") << grave << 0 << false << true;
        // -1 is not the toggle key code, so this press must be ignored.
        QTest::newRow("another key") << -1 << 0 << false << false;
        QTest::newRow("push-to-talk held") << grave << 0 << true << true;
        QTest::newRow("Shift") << grave << shift << false << false;
        QTest::newRow("Control") << grave << control << false << false;
        QTest::newRow("Alt") << grave << mod1 << false << false;
        QTest::newRow("Super") << grave << mod4 << false << false;
        QTest::newRow("Shift and Control") << grave << (shift | control) << false << false;
        // Locks, the layout group and AltGr on Mod5 leave the toggle working; Shift, Control, Alt
        // and Super block it, even alongside Num Lock, as the last row shows.
        QTest::newRow("Num Lock on") << grave << mod2 << false << true;
        QTest::newRow("Caps Lock on") << grave << lock << false << true;
        QTest::newRow("second layout group") << grave << group2 << false << true;
        QTest::newRow("AltGr") << grave << mod5 << false << true;
        QTest::newRow("Num Lock, Caps Lock, group and push-to-talk") << grave << (mod2 | lock | group2) << true << true;
        QTest::newRow("Num Lock on and Shift") << grave << (mod2 | shift) << false << false;
    }
    void theToggleKeyWithTheModifiersOfAnXKeyState() {
        QFETCH(int, keyCode);
        QFETCH(int, xState);
        QFETCH(bool, talkKeyHeld);
        QFETCH(bool, toggles);
        Fixture f;
        // Example: mod2|shift is 0x11; the roles map bit 4 to Num Lock and bit 0 to Shift, so
        // Shift's flag remains and the press must not toggle.
        const quint32 flags = X11KeyMonitor::modifierFlags(quint16(xState), evdevRoles()) | (talkKeyHeld ? fn : 0);
        f.keys.keyDown(Scope::global, keyCode, flags);
        // The toggle runs after the monitor's handler has returned.
        QVERIFY(f.panel->calls.isEmpty());
        Fixture::settle();
        QCOMPARE(f.panel->calls, toggles ? QStringList{"show"} : QStringList{});
    }

    void theToggleKeyTypedIntoStowlysOwnWindowIsNoToggle() {
        Fixture f;
        // A local press goes into the app's own window and must not reach the panel, even after
        // settling; two global presses then show and hide it.
        f.keys.keyDown(Scope::local, platform::KeyMonitor::toggleKeyCode);
        Fixture::settle();
        QVERIFY(f.panel->calls.isEmpty());
        f.keys.keyDown(Scope::global, platform::KeyMonitor::toggleKeyCode);
        f.keys.keyDown(Scope::global, platform::KeyMonitor::toggleKeyCode);
        Fixture::settle();
        QCOMPARE(f.panel->calls, (QStringList{"show", "hide"}));
    }

    void onlyChangesOfThePushToTalkStateAct() {
        Fixture f;
        // In local scope the first fn begins at once. Repeats and other modifier changes while fn
        // stays set do not begin again, and only the first change to no fn ends.
        f.keys.flagsChanged(Scope::local, fn);
        QCOMPARE(f.dictation, QStringList{"begin"});
        f.keys.flagsChanged(Scope::local, fn);
        f.keys.flagsChanged(Scope::local, fn | shiftFlag);
        f.keys.flagsChanged(Scope::local, fn);
        QCOMPARE(f.dictation, QStringList{"begin"});
        f.keys.flagsChanged(Scope::local, 0);
        f.keys.flagsChanged(Scope::local, 0);
        f.keys.flagsChanged(Scope::local, shiftFlag);
        QCOMPARE(f.dictation, (QStringList{"begin", "end"}));
    }

    void aPressSeenByOneMonitorAndItsReleaseByTheOtherMakeOneDictation() {
        Fixture f;
        // The local press begins immediately, but the global release is posted, so "end" appears
        // only after settling.
        f.keys.flagsChanged(Scope::local, fn);
        // Another application took the focus while the key was held.
        f.keys.flagsChanged(Scope::global, 0);
        QCOMPARE(f.dictation, QStringList{"begin"});
        Fixture::settle();
        QCOMPARE(f.dictation, (QStringList{"begin", "end"}));

        // Both monitors report one press here; settling must yield a single begin, which the later
        // local release ends.
        f.keys.flagsChanged(Scope::global, fn);
        f.keys.flagsChanged(Scope::local, fn);
        Fixture::settle();
        f.keys.flagsChanged(Scope::local, 0);
        QCOMPARE(f.dictation, (QStringList{"begin", "end", "begin", "end"}));
    }

    void afterRemovalThePushToTalkKeyDoesNothing() {
        Fixture f;
        // Launch installs three monitors; removal leaves one, which still handles the toggle key.
        QCOMPARE(f.keys.installedCount(), 3);
        f.keys.flagsChanged(Scope::local, fn);
        f.delegate->keys().removeFunctionKeyMonitors();
        QVERIFY(!f.delegate->keys().isFunctionKeyDown());
        QCOMPARE(f.keys.installedCount(), 1);
        // After removal, neither the release nor a new global press may change the dictation log.
        f.keys.flagsChanged(Scope::local, 0);
        f.keys.flagsChanged(Scope::global, fn);
        Fixture::settle();
        QCOMPARE(f.dictation, QStringList{"begin"});
        // The toggle key stays until the process ends.
        f.keys.keyDown(Scope::global, platform::KeyMonitor::toggleKeyCode);
        Fixture::settle();
        QCOMPARE(f.panel->calls, QStringList{"show"});
    }

    // An unknown name is reported on standard error and leaves the default key.
    void theTalkKeysLabel() {
        // Each monitor made after STOWLY_TALK_KEY changes reports the new label; the variable is
        // cleared at both ends so other tests see the default.
        qunsetenv("STOWLY_TALK_KEY");
        QCOMPARE(X11KeyMonitor().talkKeyLabel(), QStringLiteral("Right Ctrl"));
        qputenv("STOWLY_TALK_KEY", "F13");
        QCOMPARE(X11KeyMonitor().talkKeyLabel(), QStringLiteral("F13"));
        qputenv("STOWLY_TALK_KEY", "NoSuchKey");
        QCOMPARE(X11KeyMonitor().talkKeyLabel(), QStringLiteral("Right Ctrl"));
        qunsetenv("STOWLY_TALK_KEY");
    }
};

QTEST_GUILESS_MAIN(tst_KeyMonitors)
#include "tst_KeyMonitors.moc"
