#include "platform/linux/ThemeFileIcons.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

namespace platform::linux_ {

QImage ThemeFileIcons::iconForFile(const QString& path, int side) const {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path);
    const QString key = type.name() + QLatin1Char('@') + QString::number(side);
    const QMutexLocker locker(&m_lock);
    if (const auto found = m_byType.constFind(key); found != m_byType.cend())
        return *found;
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    QImage image;
    if (!icon.isNull())
        image = icon.pixmap(side, side).toImage();
    if (image.isNull())
        image = genericIcon(side);
    m_byType.insert(key, image);
    return image;
}

QImage ThemeFileIcons::genericIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A sheet with a folded corner.
    const qreal w = side * 0.62;
    const qreal h = side * 0.8;
    const qreal left = (side - w) / 2;
    const qreal top = (side - h) / 2;
    const qreal fold = w * 0.3;
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(left + w - fold, top);
    sheet.lineTo(left + w, top + fold);
    sheet.lineTo(left + w, top + h);
    sheet.lineTo(left, top + h);
    sheet.closeSubpath();
    painter.fillPath(sheet, QColor(235, 235, 240));
    QPainterPath corner;
    corner.moveTo(left + w - fold, top);
    corner.lineTo(left + w - fold, top + fold);
    corner.lineTo(left + w, top + fold);
    corner.closeSubpath();
    painter.fillPath(corner, QColor(190, 190, 200));
    return image;
}

} // namespace platform::linux_
