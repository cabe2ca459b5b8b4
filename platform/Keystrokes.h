#pragma once

namespace platform {

// Synthetic keyboard input delivered to the window that has the focus.
class Keystrokes {
public:
    virtual ~Keystrokes() = default;

    // Types the paste shortcut (Ctrl+V). Modifier keys the user is holding are let go first and pressed again
    // afterwards, so the target sees the shortcut alone. Answers whether the keys were sent.
    virtual bool postPaste() = 0;
};

} // namespace platform
