/*
 * Checks on a live X display that the workspace can activate again the window that was frontmost
 * before the test's own window took the focus, and that posting the paste shortcut puts the
 * clipboard text into it. The same binary, run with "--target" and a path, becomes that target: a
 * line edit set up with writingTo(path), and the test compares that file's text with the pasted
 * words. Small xcb helpers find a keycode, fake a press or release through XTEST and read the
 * server's key map, so Shift can be held across the paste. Activating the window of a killed
 * process, or an empty application, must fail.
 */
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeystrokes.h"

#include "TargetWindowProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_connection_t* connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Scans the whole mapping, keysyms_per_keycode entries per keycode, and keeps the first keycode
// carrying keysym: index i is keycode min_keycode + i / keysyms_per_keycode, so with 7 per code
// and a minimum of 8, i = 350 gives 58. Returns 0 when nothing matches or the request fails, which
// callers check.
xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
    xcb_connection_t* c = connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t found = 0;
    if (reply) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i) {
            if (syms[i] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
        }
        std::free(reply);
    }
    return found;
}

// The reply holds one bit per keycode: keycode 50 is bit 2 of byte 6. A failed reply counts as not
// down.
bool isKeyDown(xcb_keycode_t keycode) {
    xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(connection(), xcb_query_keymap(connection()), nullptr);
    const bool down = keys && (keys->keys[keycode / 8] & (1 << (keycode % 8)));
    std::free(keys);
    return down;
}

void pressKey(xcb_keycode_t keycode, bool down) {
    xcb_test_fake_input(connection(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    // A round trip rather than a flush: a release still queued when the connection closes can be dropped.
    std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}

// An unreadable or missing file reads as empty, so QTRY_COMPARE keeps polling until the target has
// written.
QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Delivering dictated text on the real display: the window the user was in is activated again and the paste
// shortcut is typed into it.
class tst_PasteDelivery : public QObject {
    Q_OBJECT

private slots:
    void pastesIntoTheWindowTheUserWasIn_data();
    void pastesIntoTheWindowTheUserWasIn();
    void activatingAClosedWindowFails();
};

void tst_PasteDelivery::pastesIntoTheWindowTheUserWasIn_data() {
    QTest::addColumn<bool>("holdShift");
    QTest::newRow("no key held") << false;
    QTest::newRow("Shift held") << true;
}

void tst_PasteDelivery::pastesIntoTheWindowTheUserWasIn() {
    QFETCH(bool, holdShift);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("field.txt"));
    QProcess target;
    const quint64 targetWindow = startTargetWindow(target, path);
    QVERIFY(targetWindow);
    platform::linux_::X11Workspace workspace;
    // Waits until the target is seen as frontmost before the test's own window takes the focus
    // from it.
    QTRY_VERIFY(workspace.frontmostApplication() && workspace.frontmostApplication()->windowId == targetWindow);

    // Stowly's own window takes the focus, as the panel does; the paste target stays the window before it.
    QWidget own;
    own.resize(200, 100);
    own.show();
    QVERIFY(QTest::qWaitForWindowActive(&own));
    // Taken while the test's own window is active, yet it must still name the target window.
    const std::optional<platform::RunningApplication> pasteTarget = workspace.frontmostApplication();
    QVERIFY(pasteTarget);
    QCOMPARE(pasteTarget->windowId, targetWindow);

    QApplication::clipboard()->setText(QStringLiteral("dictated words"));
    QVERIFY(workspace.activate(*pasteTarget));
    QTRY_VERIFY(!own.isActiveWindow());

    const xcb_keycode_t shift = keycodeOf(0xffe1 /* Shift_L */);
    if (holdShift) {
        QVERIFY(shift);
        pressKey(shift, true);
        QTRY_VERIFY(isKeyDown(shift));
    }
    platform::linux_::XTestAccessibilityTrust trust;
    QVERIFY(trust.isProcessTrusted());
    platform::linux_::XTestKeystrokes keystrokes;
    QVERIFY(keystrokes.postPaste());
    QTRY_COMPARE(fileText(path), QStringLiteral("dictated words"));
    // The faked press stays in effect on the display until released, so later tests would
    // otherwise run with Shift down.
    if (holdShift) {
        // The key the user holds is down again afterwards.
        QVERIFY(isKeyDown(shift));
        pressKey(shift, false);
    }
    target.kill();
    target.waitForFinished();
}

void tst_PasteDelivery::activatingAClosedWindowFails() {
    QTemporaryDir dir;
    QProcess target;
    const quint64 targetWindow = startTargetWindow(target, dir.filePath(QStringLiteral("field.txt")));
    QVERIFY(targetWindow);
    platform::linux_::X11Workspace workspace;
    QTRY_VERIFY(workspace.frontmostApplication() && workspace.frontmostApplication()->windowId == targetWindow);
    const platform::RunningApplication application = *workspace.frontmostApplication();

    target.kill();
    QVERIFY(target.waitForFinished());
    // Polled, since the window may stay known to the server for a moment after its process ends.
    QTRY_VERIFY(!workspace.activate(application));
    QVERIFY(!workspace.activate(platform::RunningApplication{}));
}

int main(int argc, char** argv) {
    // Two arguments, "--target" and a file path, make this process the paste target instead of
    // running the tests.
    if (argc > 2 && std::strcmp(argv[1], "--target") == 0)
        return runTargetWindow<QLineEdit>(argc, argv, QStringLiteral("Paste target"), {320, 80},
                                          writingTo(QString::fromLocal8Bit(argv[2])));
    QApplication app(argc, argv);
    tst_PasteDelivery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PasteDelivery.moc"
