#include "files/ShelfFile.h"

#include "platform/FileIcons.h"

#include <QFile>

#include <sys/stat.h>

ShelfFile ShelfFile::make(const QUrl& url, const QUuid& id, const QDateTime& timestamp,
                          const platform::FileIcons& icons) {
    ShelfFile file;
    file.id = id;
    file.url = url;
    file.timestamp = timestamp;
    const QString path = url.toLocalFile();
    file.name = url.fileName();
    // A folder's URL may end in a slash; its name is still the folder's.
    if (file.name.isEmpty())
        file.name = url.adjusted(QUrl::StripTrailingSlash).fileName();
    file.icon = icons.iconForFile(path, iconSide);
    // The path's own attributes, not those of what a link points to.
    struct stat attributes;
    if (!path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &attributes) == 0)
        file.size = qint64(attributes.st_size);
    return file;
}
