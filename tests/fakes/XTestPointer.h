#pragma once

#include <QPoint>

#include <chrono>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// The X server's pointer moved and pressed through XTest, as a mouse would, on a connection of its own.
class XTestPointer {
public:
    XTestPointer() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XTestPointer() { xcb_disconnect(m_connection); }
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    void moveTo(QPoint at) { send(XCB_MOTION_NOTIFY, 0, at); }
    void press() { send(XCB_BUTTON_PRESS, 1, {}); }
    void release() { send(XCB_BUTTON_RELEASE, 1, {}); }

    // A drag with the left button from `from` to `to`, in steps a hand would make, each given `pause` for the
    // two programs to answer each other. Runs on a thread of its own: the dragging program sits in its drag loop
    // meanwhile and must not be waited for.
    static std::thread dragInBackground(QPoint from, QPoint to,
                                        std::chrono::milliseconds pause = std::chrono::milliseconds(150)) {
        return std::thread([from, to, pause] {
            XTestPointer pointer;
            pointer.moveTo(from);
            std::this_thread::sleep_for(pause);
            pointer.press();
            std::this_thread::sleep_for(pause);
            for (const QPoint step : {from + QPoint(8, 8), from + QPoint(40, 40)}) {
                pointer.moveTo(step);
                std::this_thread::sleep_for(pause);
            }
            for (const QPoint step : {to - QPoint(10, 10), to}) {
                pointer.moveTo(step);
                std::this_thread::sleep_for(pause * 2);
            }
            pointer.release();
        });
    }

private:
    void send(quint8 type, quint8 detail, QPoint at) {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE,
                            qint16(at.x()), qint16(at.y()), 0);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
};
