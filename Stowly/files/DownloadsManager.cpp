#include "files/DownloadsManager.h"

#include "platform/FolderContents.h"
#include "platform/FolderWatcher.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QQmlEngine>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <vector>

DownloadsManager::DownloadsManager(const platform::FolderContents& contents, platform::FolderWatcher& watcher,
                                   const platform::FileIcons& icons, std::optional<QString> directory, QObject* parent)
    : QObject(parent), m_contents(contents), m_watcher(watcher), m_icons(icons), m_directory(std::move(directory)) {
    m_lister.setMaxThreadCount(1);
    refresh();
    startWatching();
}

DownloadsManager::~DownloadsManager() {
    if (m_directorySource)
        m_directorySource->cancel();
    // The listing reads the folder through `m_contents`: none may run past the list.
    m_lister.clear();
    m_lister.waitForDone();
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
    platform::checkMainThread("DownloadsManager::refresh");
    if (m_listing) {
        m_relist = true;
        return;
    }
    // No folder: nothing to wait for.
    if (!m_directory) {
        takeListing(std::nullopt);
        return;
    }
    m_listing = true;
    const platform::FolderContents& contents = m_contents;
    m_lister.start([this, back = platform::Handback(this), &contents, directory = m_directory] {
        std::optional<QList<Listed>> newest = newestEntries(contents, *directory);
        back.post([this, newest = std::move(newest)] { takeListing(newest); });
    });
}

std::optional<QList<DownloadsManager::Listed>> DownloadsManager::newestEntries(const platform::FolderContents& contents,
                                                                               const QString& folder) {
    const std::optional<QList<platform::FolderEntry>> entries = contents.entries(folder);
    if (!entries)
        return std::nullopt;
    // Newest first; entries of equal dates keep the order of the listing, and entries without a date come last.
    // Only the kept ones are put in order.
    struct Dated {
        qint64 sortKey;
        qsizetype index;
    };
    std::vector<Dated> dated;
    dated.reserve(size_t(entries->size()));
    for (qsizetype i = 0; i < entries->size(); ++i)
        dated.push_back({(*entries)[i].modified.value_or(std::numeric_limits<qint64>::min()), i});
    const auto kept = std::min<qsizetype>(qsizetype(dated.size()), listingLimit);
    std::partial_sort(dated.begin(), dated.begin() + kept, dated.end(), [](const Dated& a, const Dated& b) {
        return a.sortKey != b.sortKey ? a.sortKey > b.sortKey : a.index < b.index;
    });
    QList<Listed> newest;
    newest.reserve(kept);
    const QString prefix = folder + QLatin1Char('/');
    for (qsizetype i = 0; i < kept; ++i) {
        const platform::FolderEntry& entry = (*entries)[dated[size_t(i)].index];
        newest.append({prefix + QFile::decodeName(entry.name), entry.modified});
    }
    return newest;
}

void DownloadsManager::takeListing(const std::optional<QList<Listed>>& newest) {
    m_listing = false;
    m_hasListed = true;
    QList<ShelfFile> listed;
    QHash<QString, QUuid> listedIDs;
    QHash<QString, std::optional<qint64>> listedTimes;
    if (newest) {
        listed.reserve(newest->size());
        QHash<QUuid, qsizetype> shown;
        for (qsizetype i = 0; i < m_files.size(); ++i)
            shown.insert(m_files[i].id, i);
        for (const Listed& entry : *newest) {
            QUuid id = m_stableIDs.value(entry.path);
            const auto was = shown.constFind(id);
            // Unchanged since its record was made: the record stands; else its size and icon are read again.
            if (!id.isNull() && was != shown.cend() && m_listedTimes.value(entry.path) == entry.modified) {
                listed.append(m_files[*was]);
            } else {
                if (id.isNull())
                    id = QUuid::createUuid();
                const QDateTime date = entry.modified
                                           ? QDateTime::fromMSecsSinceEpoch(*entry.modified / 1'000'000, Qt::UTC)
                                           : entryDate(std::nullopt, std::nullopt);
                listed.append(ShelfFile::make(QUrl::fromLocalFile(entry.path), id, date, m_icons));
            }
            listedIDs.insert(entry.path, id);
            listedTimes.insert(entry.path, entry.modified);
        }
    }
    m_files = std::move(listed);
    m_stableIDs = std::move(listedIDs);
    m_listedTimes = std::move(listedTimes);
    emit filesChanged();
    if (m_relist) {
        m_relist = false;
        refresh();
    }
}

void DownloadsManager::startWatching() {
    if (!m_directory)
        return;
    using Event = platform::FolderWatcher::Event;
    m_directorySource =
        m_watcher.start(*m_directory, Event::write | Event::rename | Event::remove, this, [this] { refresh(); });
}
