/*
 * Answers screen questions from Qt's screen list: the main screen is whatever Qt reports as
 * primary, and the built-in display is chosen by chooseBuiltIn from a description of every screen
 * plus the primary one. The constructor turns screens being added or removed, a new primary, and
 * each screen's geometry or available-geometry change into one screensChanged signal. Without a
 * QGuiApplication nothing is connected, so the signal never fires.
 */
#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform::linux_ {

QtScreens::QtScreens(QObject* parent) : Screens(parent) {
    if (!qGuiApp)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // A screen added later gets its geometry connections before listeners are told, so they
        // also hear of its later resizes.
        watch(screen);
        emit screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Screens::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &Screens::screensChanged);
}

void QtScreens::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &Screens::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::screensChanged);
}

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

// A prefix match on the output name: "eDP-1", "LVDS1" or "DSI-1" count as built-in, while "HDMI-1"
// does not.
bool QtScreens::isBuiltInName(const QString& outputName) {
    return outputName.startsWith(QLatin1String("eDP")) || outputName.startsWith(QLatin1String("LVDS")) ||
           outputName.startsWith(QLatin1String("DSI"));
}

ScreenInfo QtScreens::info(const QScreen& screen) {
    ScreenInfo info;
    info.name = screen.name();
    info.frame = screen.geometry();
    info.visibleFrame = screen.availableGeometry();
    info.builtIn = isBuiltInName(info.name);
    return info;
}

std::optional<ScreenInfo> QtScreens::builtInScreen() const {
    QList<ScreenInfo> listed;
    for (const QScreen* screen : QGuiApplication::screens())
        listed.append(info(*screen));
    // Stays empty when Qt has no primary screen.
    std::optional<ScreenInfo> main;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        main = info(*primary);
    return chooseBuiltIn(listed, main);
}

} // namespace platform::linux_
