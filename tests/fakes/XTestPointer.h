#pragma once

#include <QPoint>

#include <chrono>
#include <cstdlib>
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

    // A drag with the left button from `from` to `to`. It goes on to the target only once the dragging program has
    // started its drag (it owns XdndSelection then): a busy program may take the press and the first moves late,
    // and a release before its drag began would leave that drag waiting for one forever. Runs on a thread of its
    // own, since the dragging program sits in its drag loop meanwhile; `pause` lets the two programs answer each
    // other between steps.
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
            for (int i = 0; i < 200 && pointer.dragSelectionOwner() == XCB_NONE; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
        // A round trip, so the server has taken the event before anything else happens, closing included.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_atom_t dragSelection() {
        static constexpr char name[] = "XdndSelection";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }
    xcb_window_t dragSelectionOwner() {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, dragSelection()), nullptr);
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
        free(reply);
        return owner;
    }
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
};
