#include "platform/linux/ThemeFileIcons.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <sys/stat.h>

namespace platform::linux_ {

namespace {

// A session that names no icon theme (a bare X server, a window manager without a desktop) leaves Qt with hicolor,
// which holds no pictures of file types: every file would look the same. An installed full theme then fills in
// for what the named theme lacks.
void fallBackOnAnInstalledTheme() {
    const QString fallback = QIcon::fallbackThemeName();
    if (!fallback.isEmpty() && fallback != QLatin1String("hicolor"))
        return;
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze")}) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setFallbackThemeName(theme);
                return;
            }
        }
    }
}

// The type of what is at `path`. A regular file's type may hang on its first bytes, read here rather than by the
// database, which would open whatever the path names.
QMimeType typeOf(const QMimeDatabase& database, const QString& path) {
    struct stat attributes;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &attributes) != 0)
        return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (S_ISDIR(attributes.st_mode))
        return database.mimeTypeForName(QStringLiteral("inode/directory"));
    if (!S_ISREG(attributes.st_mode)) {
        const char* kind = S_ISFIFO(attributes.st_mode)   ? "inode/fifo"
                           : S_ISCHR(attributes.st_mode)  ? "inode/chardevice"
                           : S_ISBLK(attributes.st_mode)  ? "inode/blockdevice"
                           : S_ISSOCK(attributes.st_mode) ? "inode/socket"
                                                          : "application/octet-stream";
        return database.mimeTypeForName(QString::fromLatin1(kind));
    }
    platform::RegularFile file = platform::RegularFile::open(path);
    if (!file.isOpen())
        return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // As much as the database itself looks at.
    return database.mimeTypeForFileNameAndData(QFileInfo(path).fileName(), file.readHead(16384));
}

} // namespace

QImage ThemeFileIcons::iconForFile(const QString& path, int side) const {
    static const QMimeDatabase database;
    [[maybe_unused]] static const bool themeChosen = [] {
        fallBackOnAnInstalledTheme();
        return true;
    }();
    const QMimeType type = typeOf(database, path);
    const QString key = type.name() + QLatin1Char('@') + QString::number(side);
    const QMutexLocker locker(&m_lock);
    if (const auto found = m_byType.constFind(key); found != m_byType.cend())
        return *found;
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    QImage image;
    if (!icon.isNull()) {
        image = icon.pixmap(side, side).toImage();
        // A theme drawn in fixed sizes gives the largest one below the size asked for.
        if (!image.isNull() && image.size() != QSize(side, side))
            image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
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
