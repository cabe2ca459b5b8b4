/*
 * A Shots tile's picture item. Each setter, a size change, a new scene or device pixel ratio, and
 * component completion all lead to refresh(), which works out the pixels the tile covers and asks
 * ScreenshotThumbnails for that path, stamp, side and radius. A picture already held is shown at
 * once; otherwise a ticket is kept whose callback passes the read picture to setImage().
 * setImage() marks the texture stale and schedules a repaint, and updatePaintNode() reuses its
 * node, making a new texture only when the picture changed.
 */
#include "files/ScreenshotThumbnail.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

ScreenshotThumbnail::ScreenshotThumbnail(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag Qt never calls updatePaintNode(), so nothing would be drawn.
    setFlag(ItemHasContents);
}

ScreenshotThumbnail::~ScreenshotThumbnail() = default;

void ScreenshotThumbnail::setThumbnails(ScreenshotThumbnails* thumbnails) {
    if (thumbnails == m_thumbnails)
        return;
    m_thumbnails = thumbnails;
    emit sourceChanged();
    refresh();
}

void ScreenshotThumbnail::setSource(const QUrl& source) {
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    refresh();
}

void ScreenshotThumbnail::setStamp(const QVariant& stamp) {
    const auto value = stamp.value<ThumbnailCache::Stamp>();
    if (value == m_stamp)
        return;
    m_stamp = value;
    emit sourceChanged();
    refresh();
}

void ScreenshotThumbnail::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    refresh();
}

void ScreenshotThumbnail::componentComplete() {
    QQuickItem::componentComplete();
    refresh();
}

void ScreenshotThumbnail::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the size matters: a move leaves the picture as it is, since it is drawn relative to the
    // item.
    if (newGeometry.size() != oldGeometry.size()) {
        refresh();
        update();
    }
}

void ScreenshotThumbnail::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        refresh();
}

void ScreenshotThumbnail::refresh() {
    // Before completion the properties may still be arriving; componentComplete() makes the first
    // ask.
    if (!isComponentComplete())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The longer side in device pixels, rounded up: for example, a 120×80 tile at ratio 2 asks for
    // a side of 240.
    const int side = int(std::ceil(std::max(width(), height()) * ratio));
    if (!m_thumbnails || m_source.isEmpty() || side <= 0) {
        m_ticket.reset();
        // Clearing the key makes the next usable state ask again, even for the same picture; the
        // picture shown stays.
        m_asked.clear();
        return;
    }
    ScreenshotThumbnails::Want want{m_source.toLocalFile(), m_stamp, side, int(std::lround(m_radius * ratio))};
    const QString asked = ScreenshotThumbnails::keyOf(want);
    // The same key means nothing the picture depends on has changed, for example a resize that
    // keeps the longer side.
    if (asked == m_asked)
        return;
    m_asked = asked;
    m_ticket.reset();
    const QImage held = m_thumbnails->held(want);
    if (!held.isNull()) {
        setImage(held);
        return;
    }
    // A picture of another file is not left showing meanwhile; one of another size is.
    if (!m_image.isNull() && m_shownPath != want.path)
        setImage(QImage());
    m_ticket = m_thumbnails->request(want, [this](const QImage& image) { setImage(image); });
}

void ScreenshotThumbnail::setImage(const QImage& image) {
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    // Lets refresh() tell a different file from a mere resize.
    m_shownPath = m_source.toLocalFile();
    m_imageChanged = true;
    update();
    emit imageChanged();
}

QSGNode* ScreenshotThumbnail::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        // Returning null after deleting the old node takes it out of the scene graph.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // A new node has no texture yet, so one is made even if the picture did not change.
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    node->setFiltering(QSGTexture::Linear);
    // Fitted and centred: the picture takes the whole width or the whole height.
    const QSizeF size = QSizeF(m_image.size()).scaled(boundingRect().size(), Qt::KeepAspectRatio);
    node->setRect(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    return node;
}
