#pragma once

#include "platform/MonitorToken.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// Keyboard events seen by the whole desktop, without taking them from the application they are typed into.
//
// Modifier flags use one numbering on every desktop: caps lock 0x10000, shift 0x20000, control 0x40000,
// option (Alt) 0x80000, command (Super) 0x100000, numeric pad 0x200000, help 0x400000, and the function flag
// 0x800000, which is set while the push-to-talk key is held.
class KeyMonitor {
public:
    // Where the focused window belongs: to another application (global monitors hear the event) or to this one
    // (local monitors hear it).
    enum class Scope { global, local };

    struct KeyEvent {
        // The grave-accent key (left of 1) is toggleKeyCode; keys Stowly does not listen for are -1.
        int keyCode = -1;
        quint32 modifierFlags = 0;
    };
    using Handler = std::function<void(const KeyEvent&)>;

    // An installed monitor; destroying it removes the monitor.
    using Monitor = MonitorToken;

    static constexpr int toggleKeyCode = 50;
    static constexpr quint32 functionFlag = 0x800000;

    virtual ~KeyMonitor() = default;

    // Key presses: the toggle key, with the modifiers held at the time.
    virtual std::unique_ptr<Monitor> addKeyDownMonitor(Scope scope, Handler handler) = 0;
    // Changes of the modifiers, the push-to-talk key's function flag among them. A repeated report of the same
    // state may come.
    virtual std::unique_ptr<Monitor> addFlagsChangedMonitor(Scope scope, Handler handler) = 0;
    // The push-to-talk key's name for texts that tell the user which key to hold.
    virtual QString talkKeyLabel() const = 0;
};

} // namespace platform
