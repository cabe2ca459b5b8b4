#pragma once

#include "platform/Screens.h"

class FakeScreens final : public platform::Screens {
public:
    std::optional<QRect> mainScreenFrame() const override { return main; }
    std::optional<QRect> mainScreenVisibleFrame() const override { return visible; }
    std::optional<QRect> builtInScreenFrame() const override { return builtIn ? builtIn : main; }

    std::optional<QRect> main = QRect(0, 0, 1440, 900);
    std::optional<QRect> visible = QRect(0, 24, 1440, 876);
    std::optional<QRect> builtIn;
};
