/*
 * Gives the Screenshots subfolder of Qt's writable pictures location, but only when that folder
 * already exists. An empty pictures path or a missing folder gives no answer.
 */
#include "platform/linux/XdgScreenshotPreferences.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace platform::linux_ {

std::optional<QString> XdgScreenshotPreferences::location() const {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        return std::nullopt;
    const QString folder = pictures + QStringLiteral("/Screenshots");
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

} // namespace platform::linux_
