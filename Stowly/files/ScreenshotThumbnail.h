#pragma once

#include "files/ScreenshotThumbnails.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The picture of a Shots tile: its screenshot's thumbnail, asked of ScreenshotThumbnails at the size the tile shows
// it and drawn fitted and centred, corners rounded. It holds its picture only while it exists, so only the tiles
// built (those on screen and a few around them) hold any; until the picture is read the tile shows none.
class ScreenshotThumbnail : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ScreenshotThumbnails* thumbnails READ thumbnails WRITE setThumbnails NOTIFY sourceChanged)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The file as it was listed (the item's `thumbnail`, a ThumbnailCache::Stamp).
    Q_PROPERTY(QVariant stamp READ stamp WRITE setStamp NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // The picture shown, at the pixels it takes on screen; null until it is read.
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
public:
    explicit ScreenshotThumbnail(QQuickItem* parent = nullptr);
    ~ScreenshotThumbnail() override;

    ScreenshotThumbnails* thumbnails() const { return m_thumbnails; }
    void setThumbnails(ScreenshotThumbnails* thumbnails);
    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    QVariant stamp() const { return QVariant::fromValue(m_stamp); }
    void setStamp(const QVariant& stamp);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QImage image() const { return m_image; }

signals:
    void sourceChanged();
    void radiusChanged();
    void imageChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    // Asks for the picture that the tile's size and screen call for, unless it has it or has asked already.
    void refresh();
    void setImage(const QImage& image);

    QPointer<ScreenshotThumbnails> m_thumbnails;
    QUrl m_source;
    ThumbnailCache::Stamp m_stamp;
    qreal m_radius = 0;
    QImage m_image;
    // The file the picture shown is of.
    QString m_shownPath;
    bool m_imageChanged = false;
    // What was last asked for; the picture shown may still be of an earlier size.
    QString m_asked;
    std::unique_ptr<ScreenshotThumbnails::Ticket> m_ticket;
};
