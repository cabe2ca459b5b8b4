/*
 * Geometry for the panel's window: the pill it folds into, the reveal rectangle between pill and
 * bounds, user resizing held to a minimum size, and a rounded region stepped per pixel row for the
 * window shape. PanelMetrics hands earSize to QML as one shared instance.
 */
#include "base/PanelShape.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace PanelShape {

QRectF pill(const QRectF& bounds) {
    const qreal w = std::min(bounds.width(), pillWidth);
    return QRectF(bounds.center().x() - w / 2, bounds.top(), w, pillHeight);
}

QRectF revealRect(const QRectF& bounds, qreal progress) {
    const QRectF from = pill(bounds);
    // Each edge moves in a straight line: with bounds 0 to 400 wide, the pill's left is 105 and
    // progress 0.5 puts the left edge at 52.5.
    const auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    return QRectF(QPointF(mix(from.left(), bounds.left()), mix(from.top(), bounds.top())),
                  QPointF(mix(from.right(), bounds.right()), mix(from.bottom(), bounds.bottom())));
}

QRect resized(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum) {
    // Right and bottom are left plus width and top plus height, one past QRect::right() and
    // QRect::bottom().
    int left = start.left(), right = start.left() + start.width(), top = start.top(),
        bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge)
        left = std::min(left + delta.x(), right - minimum.width());
    if (edges & Qt::RightEdge)
        right = std::max(right + delta.x(), left + minimum.width());
    if (edges & Qt::TopEdge)
        top = std::min(top + delta.y(), bottom - minimum.height());
    if (edges & Qt::BottomEdge)
        bottom = std::max(bottom + delta.y(), top + minimum.height());
    return QRect(left, top, right - left, bottom - top);
}

QRegion roundedRegion(const QRectF& rect, qreal radius) {
    const QRect r = rect.toAlignedRect();
    if (r.isEmpty())
        return {};
    // Capped at half the smaller side, so the two corners of one side never overlap.
    const int rad = int(std::min<qreal>({radius, r.width() / 2.0, r.height() / 2.0}));
    // The full-width band between the corners; the loop adds the rounded rows above and below it.
    QRegion region(r.adjusted(0, rad, 0, -rad));
    for (int row = 0; row < rad; ++row) {
        // Distance of this pixel row's centre from the corner circle's centre decides how far it is inset.
        const qreal dy = rad - (row + 0.5);
        const int inset = int(std::lround(rad - std::sqrt(std::max<qreal>(0, rad * rad - dy * dy))));
        const int w = r.width() - 2 * inset;
        region += QRect(r.left() + inset, r.top() + row, w, 1);
        region += QRect(r.left() + inset, r.bottom() - row, w, 1);
    }
    return region;
}

} // namespace PanelShape

PanelMetrics* PanelMetrics::create(QQmlEngine*, QJSEngine*) {
    static PanelMetrics* instance = new PanelMetrics;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}
