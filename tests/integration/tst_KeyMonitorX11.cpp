// The toggle key and push-to-talk on a real X server: key events sent through XTest by keycode, as a keyboard
// sends them, while another program's window or the panel has the focus.
#include "frame/AppDelegate.h"
#include "frame/DropdownPanel.h"
#include "notes/NotesManager.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/X11KeyMonitor.h"

#include "DictationWorld.h"
#include "FakeAppSubsystems.h"
#include "FakeScreens.h"
#include "FakeStatusItem.h"
#include "PanelWorld.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <iostream>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

// Run as another process: a window that takes the focus and reports each key it receives on standard output.
class TypingWindow : public QRasterWindow {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        std::cout << "press " << event->nativeScanCode() << ' ' << event->text().toStdString() << std::endl;
    }
    void keyReleaseEvent(QKeyEvent* event) override { std::cout << "release " << event->nativeScanCode() << std::endl; }
    void focusInEvent(QFocusEvent*) override { std::cout << "focus" << std::endl; }
};

int typingWindow(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TypingWindow window;
    window.setTitle(QStringLiteral("Other program"));
    window.resize(400, 300);
    window.show();
    window.requestActivate();
    return QGuiApplication::exec();
}

// Presses or releases one key by its keycode, as the keyboard would.
class Keyboard {
public:
    Keyboard() : m_connection(xcb_connect(nullptr, nullptr)), m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        xcb_disconnect(m_connection);
        XCloseDisplay(m_display);
    }
    quint8 keycode(KeySym keysym) const { return quint8(XKeysymToKeycode(m_display, keysym)); }
    void send(quint8 keycode, bool press) {
        xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        // A round trip, so the server has taken the event before anything else happens: a release still queued
        // when the test ends and its connection closes can be dropped, leaving the key held down and repeating
        // into the next test's windows.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    void tap(quint8 keycode) {
        send(keycode, true);
        send(keycode, false);
    }

private:
    xcb_connection_t* m_connection;
    Display* m_display;
};

} // namespace

class tst_KeyMonitorX11 : public QObject {
    Q_OBJECT

    QProcess m_other;

    bool otherHasTheFocus() {
        m_other.waitForReadyRead(100);
        m_otherOutput += m_other.readAllStandardOutput();
        return m_otherOutput.endsWith("focus\n") || m_otherOutput.contains("focus\n");
    }
    QByteArray m_otherOutput;

private slots:
    void keysActWhileTheyStillReachTheFocusedWindow() {
        qunsetenv("STOWLY_TALK_KEY");
        platform::linux_::X11KeyMonitor keys;
        QVERIFY(keys.start());
        DictationWorld world;
        platform::linux_::QtClock clock;
        PanelWorld panelWorld(clock);
        FakeStatusItem statusItem;
        FakeScreens screens;
        statusItem.geometry = QRect(700, 0, 24, 24);
        screens.visible = QRect(0, 0, 1440, 900);
        FakeAppSubsystems subsystems;
        subsystems.panelMaker = [&] {
            return std::make_unique<DropdownPanel>(clock, panelWorld.state, panelWorld.center, panelWorld.tabs());
        };
        subsystems.onBegin = [&] { world.dictation->beginDictation(); };
        subsystems.onEnd = [&] { world.dictation->endDictation(); };
        AppDelegate delegate(AppDelegate::Seams{statusItem, screens, &keys}, panelWorld.settings, subsystems);
        delegate.applicationDidFinishLaunching();

        m_other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--typing-window")});
        QVERIFY(m_other.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(otherHasTheFocus(), 10000);
        m_otherOutput.clear();

        Keyboard keyboard;
        const quint8 rightCtrl = keyboard.keycode(XK_Control_R);
        const quint8 grave = keyboard.keycode(XK_grave);

        // Right Ctrl held in the other window starts a dictation; released, it ends it.
        keyboard.send(rightCtrl, true);
        QTRY_COMPARE(world.dictation->status(), DictationStatus::recording);
        keyboard.send(rightCtrl, false);
        QTRY_VERIFY(world.dictation->hasOperation());
        world.clock.advance(0);
        QVERIFY(world.dictation->status() != DictationStatus::recording);
        QVERIFY(!world.capture.isRunning());

        // The grave key in the other window opens the panel, which takes the focus.
        keyboard.tap(grave);
        QTRY_VERIFY(delegate.panel()->isVisible());
        auto* panel = static_cast<DropdownPanel*>(delegate.panel());
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), panel->window(), 5000);

        // In the panel the key is typed: a quick note, and the panel stays. The toggle listens to keys typed into
        // other programs only: the key reached the monitor as one typed into Stowly, so nothing toggled.
        int localToggles = 0;
        int globalToggles = 0;
        const auto countToggles = [&keys](platform::KeyMonitor::Scope scope, int& count) {
            return keys.addKeyDownMonitor(scope, [&count](const platform::KeyMonitor::KeyEvent& event) {
                if (event.keyCode == platform::KeyMonitor::toggleKeyCode)
                    ++count;
            });
        };
        const auto localMonitor = countToggles(platform::KeyMonitor::Scope::local, localToggles);
        const auto globalMonitor = countToggles(platform::KeyMonitor::Scope::global, globalToggles);
        keyboard.tap(grave);
        QTRY_VERIFY(panelWorld.notes.notes().size() > 0 && panelWorld.notes.notes().first().body.endsWith(u'`'));
        QTRY_COMPARE(localToggles, 1);
        QCOMPARE(globalToggles, 0);
        QVERIFY(delegate.panel()->isVisible());

        // The other window received the keys it was sent while it had the focus: Right Ctrl down and up, then
        // the grave accent it typed.
        m_other.kill();
        m_other.waitForFinished();
        m_otherOutput += m_other.readAllStandardOutput();
        const QByteArray expected = "press " + QByteArray::number(rightCtrl) + " \nrelease " +
                                    QByteArray::number(rightCtrl) + "\npress " + QByteArray::number(grave) + " `\n";
        QVERIFY2(m_otherOutput.startsWith(expected), m_otherOutput.constData());
    }

    // The monitor reads its connection in order: a layout change reaches it before any key pressed after it, and a
    // key before the key pressed after it. So the talk key, which is heard in every layout, shows when the keys
    // before it have been heard.
    void aNewKeyboardLayoutIsFollowed() {
        qunsetenv("STOWLY_TALK_KEY");
        platform::linux_::X11KeyMonitor keys;
        QVERIFY(keys.start());
        int toggles = 0;
        int talks = 0;
        std::vector<std::unique_ptr<platform::KeyMonitor::Monitor>> monitors;
        for (const auto scope : {platform::KeyMonitor::Scope::global, platform::KeyMonitor::Scope::local}) {
            monitors.push_back(keys.addKeyDownMonitor(scope, [&](const platform::KeyMonitor::KeyEvent& event) {
                if (event.keyCode == platform::KeyMonitor::toggleKeyCode)
                    ++toggles;
            }));
            monitors.push_back(keys.addFlagsChangedMonitor(scope, [&](const platform::KeyMonitor::KeyEvent& event) {
                if (event.modifierFlags & platform::KeyMonitor::functionFlag)
                    ++talks;
            }));
        }
        Keyboard keyboard;
        const quint8 leftOfOne = keyboard.keycode(XK_grave);
        const quint8 rightCtrl = keyboard.keycode(XK_Control_R);
        keyboard.tap(leftOfOne);
        QTRY_COMPARE(toggles, 1);
        // On a French keyboard that key types "²"; the grave accent is behind AltGr on another key.
        QVERIFY(switchLayout(QStringLiteral("fr")));
        keyboard.tap(leftOfOne);
        keyboard.tap(rightCtrl);
        QTRY_COMPARE(talks, 1);
        QCOMPARE(toggles, 1);
        QVERIFY(switchLayout(QStringLiteral("us")));
        keyboard.tap(leftOfOne);
        QTRY_COMPARE(toggles, 2);
    }

    // A test that switched the layout leaves the shared display as it found it, also when it failed halfway.
    void cleanup() {
        if (!m_layoutBefore.isEmpty()) {
            QProcess::execute(QStringLiteral("setxkbmap"), m_layoutBefore);
            m_layoutBefore.clear();
        }
        if (m_other.state() != QProcess::NotRunning) {
            m_other.kill();
            m_other.waitForFinished();
        }
        m_otherOutput.clear();
    }

private:
    // The setxkbmap arguments that bring back the layout in use before the first switch.
    QStringList m_layoutBefore;

    bool switchLayout(const QString& layout) {
        if (m_layoutBefore.isEmpty()) {
            QProcess query;
            query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
            if (!query.waitForFinished() || query.exitCode() != 0)
                return false;
            for (const QByteArray& line : query.readAllStandardOutput().split('\n')) {
                const qsizetype colon = line.indexOf(':');
                const QByteArray key = line.left(colon).trimmed();
                if (colon > 0 && (key == "layout" || key == "variant"))
                    m_layoutBefore << QLatin1Char('-') + QString::fromLatin1(key)
                                   << QString::fromLocal8Bit(line.mid(colon + 1).trimmed());
            }
            if (!m_layoutBefore.contains(QStringLiteral("-layout")))
                return false;
        }
        return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--typing-window") == 0)
        return typingWindow(argc, argv);
    QApplication app(argc, argv);
    tst_KeyMonitorX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeyMonitorX11.moc"
