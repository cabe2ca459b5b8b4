#include "files/DownloadsManager.h"

#include "platform/FolderWatcher.h"
#include "platform/Services.h"

#include <QFile>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

DownloadsManager::DownloadsManager(platform::FolderWatcher& watcher, const platform::FileIcons& icons,
                                   std::optional<QString> directory, QObject* parent)
    : QObject(parent), m_watcher(watcher), m_icons(icons), m_directory(std::move(directory)) {
    refresh();
    startWatching();
}

DownloadsManager::~DownloadsManager() {
    if (m_directorySource)
        m_directorySource->cancel();
}

DownloadsManager& DownloadsManager::shared() {
    static DownloadsManager* instance = [] {
        const platform::Services& services = platform::Services::installed();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        auto* m = new DownloadsManager(*services.folderWatcher, *services.fileIcons,
                                       folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return *instance;
}

QDateTime DownloadsManager::distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime DownloadsManager::entryDate(const std::optional<QDateTime>& modified,
                                      const std::optional<QDateTime>& created) {
    if (modified && modified->isValid())
        return *modified;
    if (created && created->isValid())
        return *created;
    return distantPast();
}

void DownloadsManager::refresh() {
    Q_ASSERT(QThread::currentThread() == thread());
    QList<ShelfFile> listed;
    // One read of the folder and one attribute read per entry, whatever the folder holds: every event of a folder
    // of thousands of entries lists it again in full, and this runs on the main thread.
    DIR* folder = m_directory ? ::opendir(QFile::encodeName(*m_directory).constData()) : nullptr;
    if (folder) {
        struct Dated {
            QByteArray name;
            // Nanoseconds since the epoch; the earliest possible value when the entry has no date.
            qint64 sortKey;
            QDateTime date;
        };
        QList<Dated> dated;
        const int folderFd = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            // Hidden entries, and the folder itself and its parent.
            if (entry->d_name[0] == '.')
                continue;
            // The entry's own dates, a link's not its target's. Linux always keeps a modification date, so where it
            // cannot be read the creation date cannot be either.
            struct stat attributes;
            if (::fstatat(folderFd, entry->d_name, &attributes, AT_SYMLINK_NOFOLLOW) == 0) {
                const qint64 key = qint64(attributes.st_mtim.tv_sec) * 1'000'000'000 + attributes.st_mtim.tv_nsec;
                dated.append(
                    {QByteArray(entry->d_name), key, QDateTime::fromMSecsSinceEpoch(key / 1'000'000, Qt::UTC)});
            } else {
                dated.append({QByteArray(entry->d_name), std::numeric_limits<qint64>::min(),
                              entryDate(std::nullopt, std::nullopt)});
            }
        }
        ::closedir(folder);
        // Newest first; entries of equal dates keep the order of the listing.
        std::stable_sort(dated.begin(), dated.end(),
                         [](const Dated& a, const Dated& b) { return a.sortKey > b.sortKey; });
        const qsizetype kept = std::min<qsizetype>(dated.size(), listingLimit);
        listed.reserve(kept);
        const QString prefix = *m_directory + QLatin1Char('/');
        for (qsizetype i = 0; i < kept; ++i) {
            const QString path = prefix + QFile::decodeName(dated[i].name);
            QUuid& id = m_stableIDs[path];
            if (id.isNull())
                id = QUuid::createUuid();
            listed.append(ShelfFile::make(QUrl::fromLocalFile(path), id, dated[i].date, m_icons));
        }
    }
    m_files = std::move(listed);
    emit filesChanged();
}

void DownloadsManager::startWatching() {
    if (!m_directory)
        return;
    using Event = platform::FolderWatcher::Event;
    m_directorySource =
        m_watcher.start(*m_directory, Event::write | Event::rename | Event::remove, this, [this] { refresh(); });
}
