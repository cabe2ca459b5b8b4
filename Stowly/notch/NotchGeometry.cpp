/*
 * Computes the notch pill's size, window frame, hover zone, outline and animation timing from a
 * screen and an expansion progress. Progress is clamped to 0...1 wherever it scales a size.
 */
#include "notch/NotchGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace NotchGeometry {

namespace {

qreal clamped(qreal progress) {
    return std::clamp<qreal>(progress, 0.0, 1.0);
}

} // namespace

std::optional<NotchSize> measure(const std::optional<platform::ScreenInfo>& screen) {
    if (!screen)
        return std::nullopt;
    if (screen->areaLeftOfNotch && screen->areaRightOfNotch) {
        // Converting to QRectF makes right() the true edge (x + width), not QRect's last pixel.
        // For a left area ending at x = 600 and a right one starting at 800, both 32 deep from a
        // frame top of 0, the notch is 200 × 32.
        const QRectF left(*screen->areaLeftOfNotch);
        const QRectF right(*screen->areaRightOfNotch);
        return NotchSize{right.left() - left.right(), std::max(left.bottom(), right.bottom()) - screen->frame.top()};
    }
    return NotchSize{restingWidth, std::max<qreal>(screen->topBarHeight(), minimumHeight)};
}

QRectF frame(const QRectF& screen, NotchSize notch, qreal progress) {
    const qreal p = clamped(progress);
    // At progress 0.5 the window is half an ear wider on each side and 4 taller than the notch.
    const qreal w = notch.width + p * pillExtraWidth;
    const qreal h = notch.height + p * pillExtraHeight;
    return QRectF(screen.center().x() - w * 0.5, screen.top(), w, h);
}

QRectF hotZone(const QRectF& screen, NotchSize notch) {
    // Starts one unit above the screen's top, so a pointer pinned at y = top lies strictly below
    // the zone's top and counts as inside.
    return QRectF(screen.center().x() - notch.width / 2, screen.top() - 1, notch.width, notch.height + 1);
}

bool hotZoneContains(const QRectF& zone, const QPointF& point) {
    return point.x() >= zone.left() && point.x() < zone.right() && point.y() > zone.top() && point.y() <= zone.bottom();
}

QPainterPath pillPath(const QSizeF& size, qreal progress) {
    const qreal w = size.width();
    const qreal h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    const qreal p = clamped(progress);
    const qreal e = p * earSize;
    // e runs from 0 to earSize, c from restingCornerReach to earSize, i from restingCornerReach to
    // 0. At p = 0 the quad curves round the lower corners; at p = 1 they start at the view's
    // corners and flare into a body inset by earSize.
    const qreal c = restingCornerReach + p * (earSize - restingCornerReach);
    const qreal i = (1 - p) * restingCornerReach;
    // Drawn from the lower edge (y = h) upwards: the lower edge is the one away from the screen's top.
    const auto at = [h](qreal x, qreal up) { return QPointF(x, h - up); };
    QPainterPath path;
    path.moveTo(at(i, 0));
    path.quadTo(at(e, 0), at(e, c));
    path.lineTo(at(e, h));
    path.lineTo(at(w - e, h));
    path.lineTo(at(w - e, c));
    path.quadTo(at(w - e, 0), at(w - i, 0));
    path.closeSubpath();
    return path;
}

double hoverDuration(qreal from, qreal to) {
    const double d = std::abs(to - from);
    // Growing by 0.6 takes 0.3 s; shrinking by 0.6 takes 0.264 s.
    if (from < to)
        return d <= 0.34 ? 0.17 : std::max(0.5 * d, 0.16);
    return d <= 0.34 ? 0.16 : std::max(0.44 * d, 0.16);
}

qreal easedValue(qreal from, qreal to, double fraction) {
    const double u = std::clamp(fraction, 0.0, 1.0);
    // (1 − cos πu)/2 runs from 0 to 1 with zero slope at both ends and gives the midpoint at u =
    // 0.5.
    return from + (to - from) * (1 - std::cos(std::numbers::pi * u)) / 2;
}

qreal contentOpacity(bool hasContent, qreal progress) {
    return hasContent ? 1.0 : clamped(progress);
}

qreal contentPadding(qreal progress) {
    // 12 at rest and 12 + earSize fully hovered, growing by the same p·earSize that pillPath
    // insets the body's sides.
    return 12 + clamped(progress) * earSize;
}

qreal contentLift(qreal progress) {
    return 2 + clamped(progress);
}

} // namespace NotchGeometry
