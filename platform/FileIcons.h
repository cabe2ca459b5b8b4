#pragma once

#include <QImage>
#include <QString>

namespace platform {

// The desktop's pictures for files.
class FileIcons {
public:
    virtual ~FileIcons() = default;

    // The icon the desktop shows for the file or folder at `path`, `side` pixels square; a generic file picture
    // when the desktop has none. The path need not exist: the name then decides.
    virtual QImage iconForFile(const QString& path, int side) const = 0;
};

} // namespace platform
