#pragma once

#include "platform/AccessibilityTrust.h"
#include "platform/Keystrokes.h"

namespace platform::linux_ {

// Keystrokes sent through the XTest extension over Qt's own X connection, as if typed on the keyboard. Keys are
// found by the keysym they produce in the current keymap, so the shortcut works whatever the layout.
class XTestKeystrokes final : public Keystrokes {
public:
    // Whether the display offers XTest (false off X11, e.g. on Wayland).
    static bool isAvailable();

    bool postPaste() override;
};

// X11 has no per-application permission for synthetic input: a display with XTest lets anyone send it. There is
// nothing to ask the user for, so the request only answers.
class XTestAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isProcessTrusted() override;
    bool requestTrustWithPrompt() override;
};

} // namespace platform::linux_
