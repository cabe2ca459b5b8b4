/*
 * Paints the pill as a filled black path. The path is built by NotchGeometry::pillPath and cached
 * in m_path, and it is rebuilt whenever the hover progress or the item's size changes.
 */
#include "notch/NotchPillView.h"

#include "notch/NotchGeometry.h"

#include <QPainter>

NotchPillView::NotchPillView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void NotchPillView::setHoverProgress(qreal progress) {
    if (progress == m_hoverProgress)
        return;
    m_hoverProgress = progress;
    updatePath();
    emit hoverProgressChanged();
}

void NotchPillView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only a change of size matters, because moving the item leaves the outline's local
    // coordinates unchanged.
    if (newGeometry.size() != oldGeometry.size())
        updatePath();
}

void NotchPillView::updatePath() {
    // A zero-size item keeps its last path, and the next real size rebuilds it.
    if (width() <= 0 || height() <= 0)
        return;
    m_path = NotchGeometry::pillPath(size(), m_hoverProgress);
    update();
}

void NotchPillView::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(m_path, Qt::black);
}
