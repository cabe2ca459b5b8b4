#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform::linux_ {

std::optional<QRect> QtScreens::mainScreenFrame() const {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return std::nullopt;
}

std::optional<QRect> QtScreens::mainScreenVisibleFrame() const {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

bool QtScreens::isBuiltInName(const QString& outputName) {
    return outputName.startsWith(QLatin1String("eDP")) || outputName.startsWith(QLatin1String("LVDS")) ||
           outputName.startsWith(QLatin1String("DSI"));
}

std::optional<QRect> QtScreens::builtInScreenFrame() const {
    for (QScreen* screen : QGuiApplication::screens())
        if (isBuiltInName(screen->name()))
            return screen->geometry();
    return mainScreenFrame();
}

} // namespace platform::linux_
