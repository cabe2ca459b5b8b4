/*
 * Watches the keyboard of the whole display for two keys on a private X connection and reports
 * them to registered monitors. The constructor picks the push-to-talk keysym. start opens the
 * raw-input connection, reads the keymap into keycode lists and hooks the connection's socket to
 * readEvents. readEvents drains the queue, rereads the keymap when the layout changes, and turns
 * presses of the listed keycodes into keyDown or flagsChanged dispatches. m_talkDown carries the
 * push-to-talk state from one event to the next, so a toggle press made while it is held carries
 * the function flag; after the connection breaks, lose stops the socket watch and releases a held
 * talk key.
 */
#include "platform/linux/X11KeyMonitor.h"

#include "platform/linux/X11RawInput.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform::linux_ {

namespace {

// These are distinct single bits, so any mix of them can be ORed into one flags word;
// rolesFromKeysyms maps the X modifier bits onto them.
constexpr quint32 capsLockFlag = 0x10000;
constexpr quint32 shiftFlag = 0x20000;
constexpr quint32 controlFlag = 0x40000;
constexpr quint32 optionFlag = 0x80000;
constexpr quint32 commandFlag = 0x100000;

void warn(const QString& text) {
    std::fprintf(stderr, "Stowly: %s\n", text.toLocal8Bit().constData());
}

} // namespace

X11KeyMonitor::X11KeyMonitor(QObject* parent) : QObject(parent) {
    m_talkKeysym = XK_Control_R;
    m_talkLabel = QStringLiteral("Right Ctrl");
    // The variable is read only once, here; readKeymap looks up keycodes for whatever keysym is
    // chosen now, so a later change to the variable has no effect.
    const QByteArray named = qgetenv("STOWLY_TALK_KEY").trimmed();
    if (!named.isEmpty()) {
        // XStringToKeysym takes keysym names as X spells them: "Super_R" works, while an unknown
        // spelling gives NoSymbol and keeps Right Ctrl.
        const KeySym keysym = XStringToKeysym(named.constData());
        if (keysym == NoSymbol) {
            warn(QStringLiteral("STOWLY_TALK_KEY names no X key (\"%1\"); push-to-talk stays on Right Ctrl.")
                     .arg(QString::fromLocal8Bit(named)));
        } else {
            m_talkKeysym = quint32(keysym);
            // The label is the variable's text exactly as given, after trimming, not a name looked
            // up for the keysym.
            m_talkLabel = QString::fromLatin1(named);
        }
    }
}

// The notifier is deleted before the connection is closed, so it never watches a descriptor that
// has already been closed.
X11KeyMonitor::~X11KeyMonitor() {
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11KeyMonitor::start() {
    // Minor version 0 lets any XInput 2 server through, unlike the pointer monitor, which asks for
    // 2.1.
    const RawInputConnection opened =
        openRawInput(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE, 0);
    if (!opened.connection) {
        warn(opened.problem + QStringLiteral(", so the toggle key and push-to-talk are off; the panel and the status "
                                             "icon still work."));
        return false;
    }
    m_connection = opened.connection;
    m_inputOpcode = opened.inputOpcode;
    m_root = opened.root;
    // The keymap is read before the notifier exists, so the keycode lists are filled before any
    // event is handled.
    readKeymap();
    xcb_flush(m_connection);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyMonitor::readEvents);
    return true;
}

void X11KeyMonitor::readKeymap() {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const quint8 first = setup->min_keycode;
    // count covers every keycode the server uses, from min to max inclusive; with the usual range
    // 8 to 255 that is 248, which fits the quint8 the request takes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, quint8(count)), nullptr);
    xcb_get_modifier_mapping_reply_t* modifiers =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    // Both lists are cleared first, so a reread after a layout change drops keycodes that no
    // longer match.
    m_toggleKeycodes.clear();
    m_talkKeycodes.clear();
    if (mapping) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        // Gives the nonzero keysyms of one keycode's row in column order. A keycode outside the
        // server's range, such as the 0 that pads unused slots of the modifier map, gives an empty
        // list.
        const auto keysymsOf = [&](quint8 keycode) {
            std::vector<quint32> found;
            if (keycode < first || keycode - first >= count)
                return found;
            for (int i = 0; i < perKey; ++i) {
                if (const xcb_keysym_t k = keysyms[(keycode - first) * perKey + i])
                    found.push_back(k);
            }
            return found;
        };
        for (int i = 0; i < count; ++i) {
            const auto syms = keysymsOf(quint8(first + i));
            // The key that types a grave accent by itself in the first or second layout group (the first and third
            // columns). A grave accent behind AltGr or Shift belongs to a key that types something else.
            const xcb_keysym_t* row = keysyms + i * perKey;
            if (row[0] == XK_grave || (perKey > 2 && row[2] == XK_grave))
                m_toggleKeycodes.push_back(quint8(first + i));
            // Only the first keysym, the one the key types with no modifier, is compared, so a key
            // that gives the talk keysym only behind Shift is not a talk key.
            if (!syms.empty() && syms.front() == m_talkKeysym)
                m_talkKeycodes.push_back(quint8(first + i));
        }
        if (modifiers) {
            // Index m collects the keysyms of every key bound to modifier bit m; rolesFromKeysyms
            // reads only bits 3 to 7.
            std::array<std::vector<quint32>, 8> perModifier;
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
            for (int m = 0; m < 8; ++m) {
                for (int k = 0; k < modifiers->keycodes_per_modifier; ++k) {
                    // The modifier map holds keycodes_per_modifier slots for each bit, one bit
                    // after another, so slot k of bit m sits at m * keycodes_per_modifier + k.
                    const auto syms = keysymsOf(codes[m * modifiers->keycodes_per_modifier + k]);
                    perModifier[size_t(m)].insert(perModifier[size_t(m)].end(), syms.begin(), syms.end());
                }
            }
            // m_roles is replaced only when both replies arrived; otherwise the roles from the
            // last complete read stay in place, or all zero before any.
            m_roles = rolesFromKeysyms(perModifier);
        }
    }
    // free on a null reply does nothing, so both replies are freed whether or not their requests
    // failed.
    free(mapping);
    free(modifiers);
    // These warnings repeat at each reread, so every layout change that leaves a key out is
    // reported again.
    if (m_toggleKeycodes.empty())
        warn(QStringLiteral("no key of the keyboard layout types a grave accent by itself, so the toggle key is off."));
    if (m_talkKeycodes.empty())
        warn(QStringLiteral("no key of the keyboard layout is %1, so push-to-talk is off.").arg(m_talkLabel));
}

X11KeyMonitor::ModifierRoles
X11KeyMonitor::rolesFromKeysyms(const std::array<std::vector<quint32>, 8>& keysymsPerModifier) {
    // Bits 0 to 2 mean Shift, Lock and Control on every X server, so they are fixed here. Mod1 to
    // Mod5 vary, so their meaning is read from the keys bound to them. A bit bound to both an Alt
    // key and a Super key gets both flags, and a bit with none of the listed keysyms stays 0.
    ModifierRoles roles;
    roles.flags[0] = shiftFlag;
    roles.flags[1] = capsLockFlag;
    roles.flags[2] = controlFlag;
    for (size_t m = 3; m < 8; ++m) {
        for (const quint32 keysym : keysymsPerModifier[m]) {
            switch (keysym) {
            case XK_Alt_L:
            case XK_Alt_R:
            case XK_Meta_L:
            case XK_Meta_R:
                roles.flags[m] |= optionFlag;
                break;
            case XK_Super_L:
            case XK_Super_R:
            case XK_Hyper_L:
            case XK_Hyper_R:
                roles.flags[m] |= commandFlag;
                break;
            default:
                break;
            }
        }
    }
    return roles;
}

quint32 X11KeyMonitor::modifierFlags(quint16 state, const ModifierRoles& roles) {
    // Only the low eight bits are read, so pointer-button and group bits of the state are ignored.
    // For example, state 0x0007 (Shift, Lock, Control) gives shiftFlag | controlFlag, and 0x0002
    // alone gives 0.
    quint32 flags = 0;
    for (int m = 0; m < 8; ++m) {
        // Caps Lock is a lock, not a held key: it changes what the key types, not whether it is a shortcut.
        if ((state & (1u << m)) && m != 1)
            flags |= roles.flags[size_t(m)];
    }
    return flags;
}

quint32 X11KeyMonitor::currentModifiers() {
    // This is a round trip to the server, whose pointer-query mask carries the current modifier
    // bits; a failed query counts as no modifiers held.
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    const quint16 state = pointer ? pointer->mask : 0;
    free(pointer);
    return modifierFlags(state, m_roles);
}

std::unique_ptr<KeyMonitor::Monitor> X11KeyMonitor::addKeyDownMonitor(Scope scope, Handler handler) {
    return m_monitors.add(Kind::keyDown, scope, std::move(handler));
}

std::unique_ptr<KeyMonitor::Monitor> X11KeyMonitor::addFlagsChangedMonitor(Scope scope, Handler handler) {
    return m_monitors.add(Kind::flagsChanged, scope, std::move(handler));
}

void X11KeyMonitor::dispatch(Kind kind, const KeyEvent& event) {
    // Local while a window of this process has the keyboard focus: the key is typed into it.
    m_monitors.dispatch(kind, QGuiApplication::focusWindow() ? Scope::local : Scope::global, event);
}

void X11KeyMonitor::readEvents() {
    // Every event xcb has queued is handled on each wake-up, since the notifier fires only when
    // new data reaches the socket.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event sent by another client; masking it off treats such events
        // like the server's own.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            // A new layout (setxkbmap) may move the keys.
            readKeymap();
        } else if (type == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            // Generic events from other extensions share this response type, so the extension
            // opcode is checked before the event is read as a raw key event.
            if (generic->extension == m_inputOpcode &&
                (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                // Press and release events share one layout, so the press type serves for both.
                auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
                const bool press = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
                const auto keycode = quint8(raw->detail);
                const bool talkKey =
                    std::find(m_talkKeycodes.begin(), m_talkKeycodes.end(), keycode) != m_talkKeycodes.end();
                // The talk key is checked first: a key in both lists acts only as the talk key.
                if (talkKey) {
                    m_talkDown = press;
                    // Keycode -1 marks a flags change with no key. The function flag is set on
                    // press and cleared on release, on top of the modifiers held at that moment.
                    dispatch(Kind::flagsChanged, {-1, currentModifiers() | (press ? functionFlag : 0)});
                } else if (press && std::find(m_toggleKeycodes.begin(), m_toggleKeycodes.end(), keycode) !=
                                        m_toggleKeycodes.end()) {
                    // Only presses reach this branch, so a toggle release is dropped; a held talk
                    // key adds the function flag.
                    dispatch(Kind::keyDown, {toggleKeyCode, currentModifiers() | (m_talkDown ? functionFlag : 0)});
                }
            }
        }
        free(event);
    }
    // The error is checked only after draining, so events read before the break are still handled.
    if (xcb_connection_has_error(m_connection))
        lose(QStringLiteral("the connection to the X display was lost"));
}

void X11KeyMonitor::lose(const QString& why) {
    warn(why + QStringLiteral(", so the toggle key and push-to-talk are off; the panel and the status icon still "
                              "work."));
    // Only the socket watch stops, so readEvents is not called again; the connection stays open
    // until the destructor closes it.
    m_notifier->setEnabled(false);
    // Whatever was held is released: a dictation must not stay on with no key to end it.
    if (m_talkDown) {
        m_talkDown = false;
        // Keycode -1 with no flags tells flagsChanged monitors that every modifier, the function
        // flag included, is released.
        dispatch(Kind::flagsChanged, {-1, 0});
    }
}

} // namespace platform::linux_
