#include "files/ShelfFile.h"

#include "platform/FileIcons.h"

#include <QFile>

#include <sys/stat.h>

ShelfFile ShelfFile::make(const QUrl& url, const QUuid& id, const QDateTime& timestamp,
                          const platform::FileIcons& icons) {
    ShelfFile file = withDetailsPending(url, id, timestamp);
    file.readDetails(icons);
    return file;
}

ShelfFile ShelfFile::withDetailsPending(const QUrl& url, const QUuid& id, const QDateTime& timestamp) {
    ShelfFile file;
    file.id = id;
    file.url = url;
    file.timestamp = timestamp;
    file.name = url.fileName();
    // A folder's URL may end in a slash; its name is still the folder's.
    if (file.name.isEmpty())
        file.name = url.adjusted(QUrl::StripTrailingSlash).fileName();
    file.detailsPending = true;
    return file;
}

void ShelfFile::readDetails(const platform::FileIcons& icons) {
    const QString path = url.toLocalFile();
    icon = icons.iconForFile(path, iconSide);
    // The path's own attributes, not those of what a link points to.
    struct stat attributes;
    size = 0;
    if (!path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &attributes) == 0)
        size = qint64(attributes.st_size);
    detailsPending = false;
}
