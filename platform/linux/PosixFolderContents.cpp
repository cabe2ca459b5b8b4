#include "platform/linux/PosixFolderContents.h"

#include <QFile>

#include <cerrno>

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

std::optional<FolderEntry> PosixFolderContents::entry(const QString& folder, const QByteArray& name) const {
    if (name.isEmpty() || name.startsWith('.') || name.contains('/'))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    struct stat attributes;
    if (::fstatat(AT_FDCWD, path.constData(), &attributes, AT_SYMLINK_NOFOLLOW) == 0)
        return FolderEntry{name, qint64(attributes.st_mtim.tv_sec) * 1'000'000'000 + attributes.st_mtim.tv_nsec};
    // There, but its attributes cannot be read: listed undated, as entries() lists it.
    if (errno != ENOENT && errno != ENOTDIR)
        return FolderEntry{name, std::nullopt};
    return std::nullopt;
}

} // namespace platform::linux_
