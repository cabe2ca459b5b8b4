/*
 * Tracks the hovered element's id and emits hoveredIdChanged only when the stored id actually
 * changes.
 */
#include "base/HoverTracker.h"

void HoverTracker::setHoveredId(bool hovering, const QString& id) {
    QString next = m_hoveredId;
    if (hovering)
        next = id;
    else if (m_hoveredId == id)
        next.clear();
    if (next == m_hoveredId)
        return;
    m_hoveredId = next;
    emit hoveredIdChanged();
}
