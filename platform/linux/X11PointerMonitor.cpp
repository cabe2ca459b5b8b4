/*
 * Reports pointer moves anywhere on the display to registered monitors, using raw motion and
 * button events on a private X connection. start opens the connection and hooks its socket to
 * readEvents. readEvents drains the queue and keeps m_buttons in step with raw presses and
 * releases; it marks the batch as moved when a motion arrives while countsAsMove accepts the held
 * buttons. One position per batch is then taken from the toolkit and dispatched, unless it equals
 * the last one reported.
 */
#include "platform/linux/X11PointerMonitor.h"

#include "platform/linux/X11RawInput.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdio>
#include <cstdlib>

namespace platform::linux_ {

namespace {

void warn(const char* text) {
    std::fprintf(stderr, "Stowly: %s\n", text);
}

// Buttons 1 to 3 are the left, middle and right buttons; 4 and up are wheels and never count as held.
constexpr quint32 pressableButtons = 0b1110;
// Button n is bit n, so the left button, number 1, is bit 1 and bit 0 is never used.
constexpr quint32 leftButton = 1u << 1;

} // namespace

X11PointerMonitor::X11PointerMonitor(QObject* parent) : QObject(parent) {}

X11PointerMonitor::~X11PointerMonitor() {
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11PointerMonitor::start() {
    // Raw events reach clients that did not grab the device from XInput 2.1 on.
    const RawInputConnection opened =
        openRawInput(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                         XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE,
                     1);
    if (!opened.connection) {
        warn(qPrintable(opened.problem +
                        QStringLiteral(", so the notch pill does not follow the pointer; the status icon still opens "
                                       "the panel.")));
        return false;
    }
    m_connection = opened.connection;
    m_inputOpcode = opened.inputOpcode;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerMonitor::readEvents);
    return true;
}

std::unique_ptr<PointerMonitor::Monitor> X11PointerMonitor::addMoveMonitor(Scope scope, Handler handler) {
    return m_monitors.add(scope, std::move(handler));
}

QPoint X11PointerMonitor::cursorPos() const {
    return QCursor::pos();
}

bool X11PointerMonitor::countsAsMove(quint32 buttons) {
    // For example, 0b0100 (middle held) gives false, 0b0110 (left and middle) gives true, and
    // 0b10000 (a wheel) is masked away and gives true.
    const quint32 held = buttons & pressableButtons;
    return held == 0 || (held & leftButton) != 0;
}

void X11PointerMonitor::readEvents() {
    bool moved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == m_inputOpcode) {
                auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                // Shifting a 32-bit value by 32 or more is undefined, so higher button numbers
                // become 0 and leave m_buttons unchanged.
                const quint32 bit = raw->detail < 32 ? 1u << raw->detail : 0;
                switch (generic->event_type) {
                case XCB_INPUT_RAW_MOTION:
                    // Each motion is judged by the buttons held when it was sent, because presses
                    // and releases in the same batch are applied in order.
                    moved |= countsAsMove(m_buttons);
                    break;
                case XCB_INPUT_RAW_BUTTON_PRESS:
                    m_buttons |= bit;
                    break;
                case XCB_INPUT_RAW_BUTTON_RELEASE:
                    m_buttons &= ~bit;
                    break;
                default:
                    break;
                }
            }
        }
        free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        warn("the connection to the X display was lost, so the notch pill no longer follows the pointer.");
        m_notifier->setEnabled(false);
        return;
    }
    if (!moved)
        return;
    // One position for the whole batch: a still pointer (a wheel turned, a move against the screen's edge) is no
    // move.
    const QPoint position = QCursor::pos();
    // m_lastReported starts at (-1, -1), so the first batch at any other position is reported.
    if (position == m_lastReported)
        return;
    m_lastReported = position;
    ++m_movesSeen;
    // The move counts as local when the position is over a top-level window of this process.
    m_monitors.dispatch(QGuiApplication::topLevelAt(position) ? Scope::local : Scope::global, position);
}

} // namespace platform::linux_
