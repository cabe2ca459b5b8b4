/*
 * Paints an image in a Quick item, scaled to fit with its aspect ratio kept and clipped to a
 * rounded rectangle. Changing the image or the maximum height recomputes the implicit size from
 * the image's aspect ratio.
 */
#include "base/RoundedImage.h"

#include <QPainter>
#include <QPainterPath>

RoundedImage::RoundedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// There is no equality check, so every assignment repaints and emits, even of an equal image.
void RoundedImage::setImage(const QImage& image) {
    m_image = image;
    updateImplicitSize();
    update();
    emit imageChanged();
}

void RoundedImage::setMaxHeight(qreal height) {
    if (qFuzzyCompare(height, m_maxHeight))
        return;
    m_maxHeight = height;
    updateImplicitSize();
    emit maxHeightChanged();
}

void RoundedImage::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void RoundedImage::updateImplicitSize() {
    if (m_image.isNull() || m_image.height() == 0) {
        setImplicitSize(0, 0);
        return;
    }
    const qreal aspect = qreal(m_image.width()) / m_image.height();
    // The width follows the aspect ratio at the full maximum height: a 200×100 image with
    // maxHeight 48 gives 96×48.
    setImplicitSize(m_maxHeight * aspect, m_maxHeight);
}

void RoundedImage::paint(QPainter* painter) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Fit the image into the item, aspect kept, at the leading edge.
    QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // Pinned to x = 0 and centred vertically: a 200×100 image in a 100×100 item scales to 100×50
    // and is drawn at y = 25.
    const QRectF target(QPointF(0, (height() - size.height()) / 2), size);
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}
