#include "files/ScreenshotFolderIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The entry of `name` in the folder open as `folderFd` (AT_FDCWD with a whole path): its target's attributes, a
// link followed, in one call.
ScreenshotEntry entryAt(int folderFd, const char* name, QString path, QString fileName) {
    ScreenshotEntry entry;
    entry.path = std::move(path);
    entry.name = std::move(fileName);
    struct statx attributes {};
    if (::statx(folderFd, name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MTIME | STATX_SIZE | STATX_BTIME,
                &attributes) != 0)
        return entry;
    entry.size = qint64(attributes.stx_size);
    entry.stamp = {qint64(attributes.stx_mtime.tv_sec), qint64(attributes.stx_size),
                   qint64(attributes.stx_mtime.tv_nsec)};
    const auto toMsecs = [](const statx_timestamp& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000; };
    qint64 made = toMsecs(attributes.stx_mtime);
    // Not every Linux file system records when a file was made; where one does, a file copied in with its old
    // times kept was made here when it arrived. A file written again holds the later picture: the later of the two.
    if (attributes.stx_mask & STATX_BTIME)
        made = std::max(made, toMsecs(attributes.stx_btime));
    entry.created = QDateTime::fromMSecsSinceEpoch(made, Qt::UTC);
    return entry;
}

} // namespace

bool ScreenshotFolderIndex::mayBeScreenshot(const char* name) {
    return std::strncmp(name, "Screenshot", 10) == 0 || std::strncmp(name, "Screen Shot", 11) == 0 ||
           std::strncmp(name, "CleanShot", 9) == 0;
}

bool ScreenshotFolderIndex::isScreenshotFile(const QString& name) {
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("tiff")};
    static const QStringList prefixes = {QStringLiteral("Screenshot"), QStringLiteral("Screen Shot"),
                                         QStringLiteral("CleanShot")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !extensions.contains(name.mid(dot + 1).toLower()))
        return false;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&name](const QString& prefix) { return name.startsWith(prefix, Qt::CaseSensitive); });
}

std::optional<QList<ScreenshotEntry>>
ScreenshotFolderIndex::listScreenshots(const QString& folder, std::shared_ptr<const std::atomic_bool> stop) {
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return std::nullopt;
    const int folderFd = ::dirfd(listing);
    const QString prefix = folder + QLatin1Char('/');
    QList<ScreenshotEntry> entries;
    int walked = 0;
    while (const dirent* found = ::readdir(listing)) {
        if (stop && ++walked % 1024 == 0 && stop->load())
            break;
        if (!mayBeScreenshot(found->d_name))
            continue;
        const QString name = QFile::decodeName(found->d_name);
        if (!isScreenshotFile(name))
            continue;
        entries.append(entryAt(folderFd, found->d_name, prefix + name, name));
    }
    ::closedir(listing);
    return entries;
}

ScreenshotEntry ScreenshotFolderIndex::entryOf(const QString& path) {
    return entryAt(AT_FDCWD, QFile::encodeName(path).constData(), path, QFileInfo(path).fileName());
}

ScreenshotFolderIndex::Changes ScreenshotFolderIndex::update(const QString& folder,
                                                             const std::shared_ptr<const std::atomic_bool>& stop) {
    Changes changes;
    const std::optional<QList<ScreenshotEntry>> listing = listScreenshots(folder, stop);
    if (!listing) {
        m_stamps.clear();
        return changes;
    }
    changes.listed = true;
    QSet<QString> present;
    present.reserve(listing->size());
    for (const ScreenshotEntry& entry : *listing) {
        present.insert(entry.path);
        const auto known = m_stamps.find(entry.path);
        if (known != m_stamps.end() && *known == entry.stamp)
            continue;
        m_stamps.insert(entry.path, entry.stamp);
        changes.changed.append(entry);
    }
    for (auto it = m_stamps.begin(); it != m_stamps.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        changes.removed.append(it.key());
        it = m_stamps.erase(it);
    }
    return changes;
}

ScreenshotFolderIndex::Changes ScreenshotFolderIndex::updateNames(const QString& folder,
                                                                  const QList<QByteArray>& names) {
    Changes changes;
    changes.listed = true;
    const QString prefix = folder + QLatin1Char('/');
    const QByteArray encodedPrefix = QFile::encodeName(prefix);
    for (const QByteArray& found : names) {
        const QString name = QFile::decodeName(found);
        if (!isScreenshotFile(name) || found.contains('/'))
            continue;
        const QString path = prefix + name;
        const QByteArray encoded = encodedPrefix + found;
        const ScreenshotEntry entry = entryAt(AT_FDCWD, encoded.constData(), path, name);
        struct stat attributes;
        // Gone, renamed away, or (a link) leading nowhere while the link itself went too.
        if (!entry.size && ::fstatat(AT_FDCWD, encoded.constData(), &attributes, AT_SYMLINK_NOFOLLOW) != 0) {
            if (m_stamps.remove(path) > 0)
                changes.removed.append(path);
            continue;
        }
        const auto known = m_stamps.find(path);
        if (known != m_stamps.end() && *known == entry.stamp)
            continue;
        m_stamps.insert(path, entry.stamp);
        changes.changed.append(entry);
    }
    return changes;
}

QList<ScreenshotEntry> ScreenshotFolderIndex::sortedNewestFirst(QList<ScreenshotEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ScreenshotEntry& a, const ScreenshotEntry& b) {
        if (!b.created)
            return bool(a.created);
        return a.created && *a.created > *b.created;
    });
    return entries;
}
std::optional<QList<ScreenshotEntry>>
ScreenshotFolderIndex::listNewest(const QString& folder, int limit,
                                  const std::shared_ptr<const std::atomic_bool>& stop) {
    const std::optional<QList<ScreenshotEntry>> listing = listScreenshots(folder, stop);
    m_stamps.clear();
    if (!listing)
        return std::nullopt;
    // Everything listed is remembered as seen, also what lies beyond the newest, so that a later folder event brings
    // in only what is new or written again.
    for (const ScreenshotEntry& entry : *listing)
        m_stamps.insert(entry.path, entry.stamp);
    return sortedNewestFirst(*listing).mid(0, limit);
}

void ScreenshotFolderIndex::forget(const QString& path) {
    m_stamps.remove(path);
}
