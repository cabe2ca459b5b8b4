// Clicks at a point of the screen through XTest and prints the milliseconds until a viewable top-level window of the
// given name exists. The measurement scripts use it to time a click on the tray icon to the panel on screen: it
// polls the server every millisecond from one connection, where a loop of xdotool calls costs tens of milliseconds
// per look.
//
//   click_to_panel X Y NAME
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// Looks at the root's children and their children (a window manager reparents top-level windows once).
bool viewableNamed(xcb_connection_t* connection, xcb_window_t window, const std::string& name, int depth) {
    const auto attributes =
        reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (depth > 0 && !viewable)
        return false;
    const auto property = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr));
    if (depth > 0 && property &&
        std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                    static_cast<size_t>(xcb_get_property_value_length(property.get()))) == name)
        return true;
    if (depth >= 2)
        return false;
    const auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree.get()));
    for (const xcb_window_t child : list) {
        if (viewableNamed(connection, child, name, depth + 1))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: click_to_panel X Y NAME\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const std::string name = argv[3];
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "click_to_panel: no X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    xcb_flush(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto clicked = std::chrono::steady_clock::now();
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken the click before the clock runs.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    for (int i = 0; i < 30000; ++i) {
        if (viewableNamed(connection, screen->root, name, 0)) {
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - clicked;
            std::printf("%.1f\n", elapsed.count());
            xcb_disconnect(connection);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(stderr, "click_to_panel: no window named %s after 30 s\n", name.c_str());
    xcb_disconnect(connection);
    return 1;
}
