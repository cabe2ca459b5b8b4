#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A picture in a box (a copied image's preview, a file's icon): the image scaled to fit the box with its aspect
// ratio kept, clipped to a rounded rectangle. Its implicit size fits the image into `maxHeight`.
class RoundedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(qreal maxHeight READ maxHeight WRITE setMaxHeight NOTIFY maxHeightChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit RoundedImage(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    qreal maxHeight() const { return m_maxHeight; }
    void setMaxHeight(qreal height);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void imageChanged();
    void maxHeightChanged();
    void radiusChanged();

private:
    void updateImplicitSize();

    QImage m_image;
    qreal m_maxHeight = 48;
    qreal m_radius = 4;
};
