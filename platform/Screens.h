#pragma once

#include <QRect>

#include <optional>

namespace platform {

// The screens, in Qt's coordinates (y grows downwards).
class Screens {
public:
    virtual ~Screens() = default;

    // The main screen's whole frame and its visible frame (without panels and docks); none without a screen.
    virtual std::optional<QRect> mainScreenFrame() const = 0;
    virtual std::optional<QRect> mainScreenVisibleFrame() const = 0;
    // The built-in display's screen (an output named eDP*, LVDS* or DSI*), else the main screen.
    virtual std::optional<QRect> builtInScreenFrame() const = 0;
};

} // namespace platform
