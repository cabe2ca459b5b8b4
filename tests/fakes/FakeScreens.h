#pragma once

#include "platform/Screens.h"

// Screens the test sets: a main screen and, when `builtIn` is set, a built-in one listed before it. `listed`
// replaces that list when a test needs another.
class FakeScreens final : public platform::Screens {
public:
    std::optional<QRect> mainScreenFrame() const override { return main; }
    std::optional<QRect> mainScreenVisibleFrame() const override { return visible; }
    std::optional<platform::ScreenInfo> builtInScreen() const override {
        std::optional<platform::ScreenInfo> mainInfo;
        if (main)
            mainInfo = platform::ScreenInfo{QStringLiteral("HDMI-1"), *main, visible.value_or(*main), false, {}, {}};
        if (listed)
            return chooseBuiltIn(*listed, mainInfo);
        QList<platform::ScreenInfo> screens;
        if (builtIn)
            screens.append(
                {QStringLiteral("eDP-1"), *builtIn, builtIn->adjusted(0, builtInTopBar, 0, 0), true, {}, {}});
        if (mainInfo)
            screens.append(*mainInfo);
        return chooseBuiltIn(screens, mainInfo);
    }

    // The screens change: whoever watches them hears of it.
    void change() { emit screensChanged(); }

    std::optional<QRect> main = QRect(0, 0, 1440, 900);
    std::optional<QRect> visible = QRect(0, 24, 1440, 876);
    std::optional<QRect> builtIn;
    int builtInTopBar = 24;
    std::optional<QList<platform::ScreenInfo>> listed;
};
