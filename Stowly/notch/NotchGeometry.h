#pragma once

#include "base/PanelShape.h"
#include "platform/Screens.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The geometry and timing of the notch pill, in Qt's coordinates (y grows downwards, the screen's top edge is its
// smallest y). Everything here is a pure function of its arguments.
namespace NotchGeometry {

// The notch's size before any screen was measured, and the width used on a screen without a notch.
inline constexpr qreal restingWidth = 180.0;
inline constexpr qreal initialHeight = 37.0;
// A screen without a notch gets the top bar's height, but never less than this.
inline constexpr qreal minimumHeight = 25.0;
// How much the window grows at full hover: an ear on each side, and a little downwards.
inline constexpr qreal pillExtraWidth = 2 * earSize;
inline constexpr qreal pillExtraHeight = 8.0;
// Where the pill's lower corners start rounding at rest.
inline constexpr qreal restingCornerReach = 9.5;
// Requests closer to the current expansion than this are applied at once.
inline constexpr qreal snapDistance = 0.001;

struct NotchSize {
    qreal width = restingWidth;
    qreal height = initialHeight;
    bool operator==(const NotchSize&) const = default;
};

// The notch of `screen`: measured between the areas beside a real notch, else `restingWidth` wide and as high as
// the top bar (at least `minimumHeight`). None without a screen.
std::optional<NotchSize> measure(const std::optional<platform::ScreenInfo>& screen);

// The window at expansion `progress` (clamped to 0...1): the notch grown by the extras times the progress,
// centred on the screen and hanging from its top edge.
QRectF frame(const QRectF& screen, NotchSize notch, qreal progress);

// The rest-size notch plus one row above the screen's top edge; it does not follow the expansion.
QRectF hotZone(const QRectF& screen, NotchSize notch);
// Whether the pointer at `point` is in the hot zone. The zone's left edge and its lower edge (away from the top
// of the screen) count as inside, its right edge and its upper edge as outside.
bool hotZoneContains(const QRectF& zone, const QPointF& point);

// The pill's outline in a view of `size`: at rest the whole rectangle with its two lower corners rounded off;
// fully hovered a body one ear narrower on each side whose lower end flares out into the view's lower corners.
// An empty path for an empty view.
QPainterPath pillPath(const QSizeF& size, qreal progress);

// Seconds an animation from `from` to `to` takes: half the change growing, 0.44 of it shrinking, at least 0.16 s;
// a change of at most 0.34 takes 0.17 s growing and 0.16 s shrinking.
double hoverDuration(qreal from, qreal to);
// The cosine ease: the value at `fraction` (0...1) of the way from `from` to `to`.
qreal easedValue(qreal from, qreal to, double fraction);

// The content row: fully visible while there is something to count, else fading in with the hover.
qreal contentOpacity(bool hasContent, qreal progress);
// Space left and right of the row, which grows with the ears.
qreal contentPadding(qreal progress);
// How far the row is moved up from the pill's middle.
qreal contentLift(qreal progress);

} // namespace NotchGeometry
