/*
 * Types a Ctrl+V paste as synthetic key events through XTest on Qt's X connection. postPaste reads
 * the keymap once into a Keymap and finds the keycodes for Control_L and V by keysym. It then asks
 * heldModifiers which modifier keys are down, releases them, presses and releases Control+V, and
 * presses the held keys again. A round trip at the end makes the server take the queued events
 * before the call returns; a missing connection, missing XTest or unmapped key returns false
 * before anything is sent.
 */
#include "platform/linux/XTestKeystrokes.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::linux_ {

namespace {

// xcb replies are allocated with malloc and belong to the caller, so they are released with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// An owning pointer for an xcb reply; a failed request gives a null reply, which the pointer holds
// as empty.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr xcb_keysym_t keysymControlL = 0xffe3;
constexpr xcb_keysym_t keysymV = 0x0076;
// A key producing any of these keysyms counts as a lock key in heldModifiers, whichever modifier
// row it sits in, so it is never released or pressed again.
constexpr xcb_keysym_t lockKeysyms[] = {0xffe5 /* Caps_Lock */, 0xffe6 /* Shift_Lock */, 0xff7f /* Num_Lock */,
                                        0xff14 /* Scroll_Lock */};
// The modifier index of Lock in the modifier mapping.
constexpr int lockModifier = 1;

// Null when the application is not on the xcb platform (no QX11Application interface) or the
// connection has failed; every caller checks for null before using it.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

bool hasXTest(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_test_id);
    return extension && extension->present;
}

// The current keymap: which keysyms each keycode produces.
class Keymap {
public:
    // One request fetches the keysyms of every keycode from min to max. X keycodes run from 8 to
    // 255, so count is at most 248 and fits the uint8_t. A failed request leaves m_reply null, and
    // then both lookups behave as if nothing matched.
    explicit Keymap(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        m_min = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        m_reply.reset(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)),
                                                     nullptr));
    }

    // The table holds keysyms_per_keycode entries per keycode, row after row: with min 8 and 4 per
    // code, keycode 10 reads entries 8 to 11. A match in any column counts, whatever shift level
    // it is on.
    bool produces(xcb_keycode_t keycode, xcb_keysym_t keysym) const {
        if (!m_reply || keycode < m_min)
            return false;
        const int perCode = m_reply->keysyms_per_keycode;
        const int index = (keycode - m_min) * perCode;
        // Compared with the reply's real length, so a keycode beyond the table answers false
        // instead of reading past the end.
        if (index + perCode > xcb_get_keyboard_mapping_keysyms_length(m_reply.get()))
            return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m_reply.get()) + index;
        for (int i = 0; i < perCode; ++i) {
            if (syms[i] == keysym)
                return true;
        }
        return false;
    }

    // The first keycode producing `keysym`; 0 when none does.
    xcb_keycode_t keycodeFor(xcb_keysym_t keysym) const {
        if (!m_reply)
            return 0;
        // The number of keycodes is derived from the table length; the max with 1 keeps a reply
        // that reports zero keysyms per code from dividing by zero.
        const int codes =
            xcb_get_keyboard_mapping_keysyms_length(m_reply.get()) / std::max<int>(m_reply->keysyms_per_keycode, 1);
        // The scan goes up from the lowest keycode, so when several keys produce the keysym the
        // lowest one wins.
        for (int i = 0; i < codes; ++i) {
            if (produces(xcb_keycode_t(m_min + i), keysym))
                return xcb_keycode_t(m_min + i);
        }
        return 0;
    }

private:
    xcb_keycode_t m_min = 0;
    Reply<xcb_get_keyboard_mapping_reply_t> m_reply;
};

// Modifier keys held down now, lock keys left out (pressing one again would toggle its lock).
std::vector<xcb_keycode_t> heldModifiers(xcb_connection_t* c, const Keymap& keymap) {
    std::vector<xcb_keycode_t> held;
    // Two snapshots are taken: the pressed-key bitmap and the eight rows of the modifier mapping.
    // If either request fails, nothing counts as held, and the paste goes ahead without releasing
    // anything.
    Reply<xcb_query_keymap_reply_t> pressed(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!pressed || !modifiers)
        return held;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    // The eight X modifiers in protocol order are Shift, Lock, Control and Mod1 to Mod5; index 1
    // is the Lock row.
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == lockModifier)
            continue;
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            // A zero keycode marks an empty slot in a row. The bitmap has one bit per keycode, so
            // keycode 50 is bit 2 of byte 6.
            if (!code || !(pressed->keys[code / 8] & (1 << (code % 8))))
                continue;
            bool isLock = false;
            for (xcb_keysym_t lock : lockKeysyms)
                isLock = isLock || keymap.produces(code, lock);
            // A key can appear in more than one row; the find stops it from being released and
            // pressed twice.
            if (!isLock && std::find(held.begin(), held.end(), code) == held.end())
                held.push_back(code);
        }
    }
    return held;
}

// Queues one fake event with no delay on the current root window; the input-focus round trip in
// postPaste is what flushes it to the server.
void fake(xcb_connection_t* c, uint8_t type, xcb_keycode_t keycode) {
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

bool XTestKeystrokes::isAvailable() {
    xcb_connection_t* c = connection();
    return c && hasXTest(c);
}

bool XTestKeystrokes::postPaste() {
    xcb_connection_t* c = connection();
    if (!c || !hasXTest(c))
        return false;
    const Keymap keymap(c);
    const xcb_keycode_t control = keymap.keycodeFor(keysymControlL);
    const xcb_keycode_t v = keymap.keycodeFor(keysymV);
    // If either key has no keycode in the layout, the shortcut cannot be typed and nothing is
    // sent.
    if (!control || !v)
        return false;

    // A modifier still held (Shift, Alt, the push-to-talk key...) would turn the shortcut into another one.
    const std::vector<xcb_keycode_t> held = heldModifiers(c, keymap);
    // The held keys are released first and pressed again afterwards in the same order, so the
    // keyboard state matches the keys the user is still holding.
    for (xcb_keycode_t code : held)
        fake(c, XCB_KEY_RELEASE, code);
    fake(c, XCB_KEY_PRESS, control);
    fake(c, XCB_KEY_PRESS, v);
    fake(c, XCB_KEY_RELEASE, v);
    fake(c, XCB_KEY_RELEASE, control);
    for (xcb_keycode_t code : held)
        fake(c, XCB_KEY_PRESS, code);
    // Wait until the server has taken the keys: requests still queued when the connection closes (Stowly quitting
    // right after a paste) can be dropped, and a Control press without its release would stay held for the user.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // A connection that broke while sending counts as a failed paste.
    return !xcb_connection_has_error(c);
}

// Trust is the same as XTest being present, on both the check and the request.
bool XTestAccessibilityTrust::isProcessTrusted() {
    return XTestKeystrokes::isAvailable();
}

bool XTestAccessibilityTrust::requestTrustWithPrompt() {
    return XTestKeystrokes::isAvailable();
}

} // namespace platform::linux_
