#pragma once

#include <QObject>
#include <QRectF>
#include <QRegion>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The rounded shapes shared by the panel and the notch: the corner radius of the panel, its reveal pill and the
// notch pill's ears are all `earSize`.
inline constexpr qreal earSize = 10.0;

namespace PanelShape {

inline constexpr qreal pillWidth = 190.0;
inline constexpr qreal pillHeight = 34.0;

// The pill the panel folds into: at most 190 wide, 34 high, centred along the top edge of `bounds`.
QRectF pill(const QRectF& bounds);
// The reveal mask at `progress` (0 the pill, 1 the whole of `bounds`); a value outside 0...1 overshoots.
QRectF revealRect(const QRectF& bounds, qreal progress);
// The frame a resize by the user gives: `start` with the grabbed `edges` moved by `delta`, never smaller than
// `minimum`; the edges not grabbed stay where they were.
QRect resized(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum);
// A rounded rectangle as a window shape. X11 shapes are whole pixels, so the corners are stepped per row.
QRegion roundedRegion(const QRectF& rect, qreal radius);

} // namespace PanelShape

// `earSize` for the views.
class PanelMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal earSize READ earSizeValue CONSTANT)
public:
    static PanelMetrics* create(QQmlEngine*, QJSEngine*);
    static qreal earSizeValue() { return earSize; }
};
