#pragma once

#include "platform/Screens.h"

class QScreen;

namespace platform::linux_ {

// Screens from Qt. The main screen is the primary one; a built-in display is known by its output's name.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    explicit QtScreens(QObject* parent = nullptr);

    std::optional<QRect> mainScreenFrame() const override;
    std::optional<QRect> mainScreenVisibleFrame() const override;
    std::optional<ScreenInfo> builtInScreen() const override;

    static bool isBuiltInName(const QString& outputName);
    static ScreenInfo info(const QScreen& screen);

private:
    void watch(QScreen* screen);
};

} // namespace platform::linux_
