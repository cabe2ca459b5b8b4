#pragma once

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The black pill: the notch at rest, growing ears while hovered. It draws the outline of NotchGeometry::pillPath
// for its size at `hoverProgress`.
class NotchPillView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal hoverProgress READ hoverProgress WRITE setHoverProgress NOTIFY hoverProgressChanged)
public:
    explicit NotchPillView(QQuickItem* parent = nullptr);

    qreal hoverProgress() const { return m_hoverProgress; }
    void setHoverProgress(qreal progress);

    // The outline last built; a view of zero width or height keeps the one it had.
    const QPainterPath& path() const { return m_path; }

    void paint(QPainter* painter) override;

signals:
    void hoverProgressChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void updatePath();

    qreal m_hoverProgress = 0;
    QPainterPath m_path;
};
