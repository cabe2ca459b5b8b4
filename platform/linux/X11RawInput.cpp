/*
 * Opens a private X connection to the display named in the environment, checks for XInput 2 at the
 * wanted minor version, and selects the given raw events on the root window of the setup's first
 * screen. On any failure the connection is closed and only problem is filled, so a non-null
 * connection always comes with its opcode and root.
 */
#include "platform/linux/X11RawInput.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace platform::linux_ {

RawInputConnection openRawInput(std::uint32_t eventMask, int minor) {
    RawInputConnection opened;
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        opened.problem = QStringLiteral("the X display cannot be reached");
        return opened;
    }
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    xcb_input_xi_query_version_reply_t* version = nullptr;
    if (input && input->present) {
        version = xcb_input_xi_query_version_reply(
            connection, xcb_input_xi_query_version(connection, 2, std::uint16_t(minor)), nullptr);
    }
    // The server answers with the highest version it supports up to the one asked; with minor 1, a
    // reply of 2.0 fails this check.
    const bool recentEnough =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= minor));
    std::free(version);
    if (!recentEnough) {
        xcb_disconnect(connection);
        opened.problem = minor == 0 ? QStringLiteral("the X server has no XInput2")
                                    : QStringLiteral("the X server has no XInput 2.%1").arg(minor);
        return opened;
    }
    opened.connection = connection;
    opened.inputOpcode = input->major_opcode;
    opened.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, eventMask};
    xcb_input_xi_select_events(connection, opened.root, 1, &selection.head);
    xcb_flush(connection);
    return opened;
}

} // namespace platform::linux_
