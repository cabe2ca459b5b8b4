#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <algorithm>
#include <optional>

namespace platform {

// One screen, in Qt's coordinates (y grows downwards).
struct ScreenInfo {
    QString name;
    QRect frame;
    // Without the bars and docks along its edges.
    QRect visibleFrame;
    // The machine's own display (a laptop's panel) rather than a plugged-in monitor.
    bool builtIn = false;
    // The areas left and right of a camera notch cut into the screen's top edge. No Linux screen reports a notch,
    // so they are none there.
    std::optional<QRect> areaLeftOfNotch;
    std::optional<QRect> areaRightOfNotch;

    // The height of the bar along the top edge (the panel holding the tray); 0 when there is none.
    int topBarHeight() const { return std::max(0, visibleFrame.top() - frame.top()); }
};

// The screens. A main-thread object; screensChanged comes when a screen is added or removed or its geometry or
// visible area changes.
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The main screen's whole frame and its visible frame (without panels and docks); none without a screen.
    virtual std::optional<QRect> mainScreenFrame() const = 0;
    virtual std::optional<QRect> mainScreenVisibleFrame() const = 0;
    // The built-in display's screen, else the main screen; none without a screen.
    virtual std::optional<ScreenInfo> builtInScreen() const = 0;

    std::optional<QRect> builtInScreenFrame() const;

    // The first built-in screen of `listed` (the system's order), else `main`.
    static std::optional<ScreenInfo> chooseBuiltIn(const QList<ScreenInfo>& listed,
                                                   const std::optional<ScreenInfo>& main);

signals:
    void screensChanged();
};

} // namespace platform
