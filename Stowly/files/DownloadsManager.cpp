#include "files/DownloadsManager.h"

#include "platform/FolderContents.h"
#include "platform/FolderWatcher.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QQmlEngine>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

DownloadsManager::DownloadsManager(const platform::FolderContents& contents, platform::FolderWatcher& watcher,
                                   const platform::FileIcons& icons, std::optional<QString> directory, QObject* parent)
    : QObject(parent), m_contents(contents), m_watcher(watcher), m_icons(icons), m_directory(std::move(directory)) {
    refresh();
    startWatching();
}

DownloadsManager::~DownloadsManager() {
    if (m_directorySource)
        m_directorySource->cancel();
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
    QList<ShelfFile> listed;
    QHash<QString, QUuid> listedIDs;
    // Every event of a folder of thousands of entries lists it again in full, on the main thread: the entries are
    // sorted by their raw dates, and only the kept ones get text, dates and records.
    const auto entries = m_directory ? m_contents.entries(*m_directory) : std::nullopt;
    if (entries) {
        struct Dated {
            const platform::FolderEntry* entry;
            // The earliest possible value when the entry has no date.
            qint64 sortKey;
        };
        QList<Dated> dated;
        dated.reserve(entries->size());
        for (const platform::FolderEntry& entry : *entries)
            dated.append({&entry, entry.modified.value_or(std::numeric_limits<qint64>::min())});
        // Newest first; entries of equal dates keep the order of the listing.
        std::stable_sort(dated.begin(), dated.end(),
                         [](const Dated& a, const Dated& b) { return a.sortKey > b.sortKey; });
        const qsizetype kept = std::min<qsizetype>(dated.size(), listingLimit);
        listed.reserve(kept);
        listedIDs.reserve(kept);
        const QString prefix = *m_directory + QLatin1Char('/');
        for (qsizetype i = 0; i < kept; ++i) {
            const platform::FolderEntry& entry = *dated[i].entry;
            const QString path = prefix + QFile::decodeName(entry.name);
            QUuid id = m_stableIDs.value(path);
            if (id.isNull())
                id = QUuid::createUuid();
            listedIDs.insert(path, id);
            const QDateTime date = entry.modified ? QDateTime::fromMSecsSinceEpoch(*entry.modified / 1'000'000, Qt::UTC)
                                                  : entryDate(std::nullopt, std::nullopt);
            listed.append(ShelfFile::make(QUrl::fromLocalFile(path), id, date, m_icons));
        }
    }
    m_files = std::move(listed);
    m_stableIDs = std::move(listedIDs);
    emit filesChanged();
}

void DownloadsManager::startWatching() {
    if (!m_directory)
        return;
    using Event = platform::FolderWatcher::Event;
    m_directorySource =
        m_watcher.start(*m_directory, Event::write | Event::rename | Event::remove, this, [this] { refresh(); });
}
