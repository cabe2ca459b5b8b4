#pragma once

#include "platform/Screens.h"

class QScreen;

namespace platform::linux_ {

// Screens from Qt. The main screen is the primary one; the built-in one is found by its output's name.
class QtScreens final : public Screens {
public:
    std::optional<QRect> mainScreenFrame() const override;
    std::optional<QRect> mainScreenVisibleFrame() const override;
    std::optional<QRect> builtInScreenFrame() const override;

    static bool isBuiltInName(const QString& outputName);
};

} // namespace platform::linux_
