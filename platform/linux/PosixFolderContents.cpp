#include "platform/linux/PosixFolderContents.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::linux_ {

std::optional<QList<FolderEntry>> PosixFolderContents::entries(const QString& folder) const {
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return std::nullopt;
    QList<FolderEntry> entries;
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        // Hidden entries, and the folder itself and its parent.
        if (entry->d_name[0] == '.')
            continue;
        // Linux always keeps a modification date, so where it cannot be read the creation date cannot be either.
        struct stat attributes;
        if (::fstatat(folderFd, entry->d_name, &attributes, AT_SYMLINK_NOFOLLOW) == 0)
            entries.append({QByteArray(entry->d_name),
                            qint64(attributes.st_mtim.tv_sec) * 1'000'000'000 + attributes.st_mtim.tv_nsec});
        else
            entries.append({QByteArray(entry->d_name), std::nullopt});
    }
    ::closedir(listing);
    return entries;
}

} // namespace platform::linux_
