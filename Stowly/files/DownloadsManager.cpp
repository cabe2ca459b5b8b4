/*
 * Keeps a list of the newest files in a downloads folder for display. Watcher events and refresh
 * calls are merged into m_waiting on the main thread. lookAgain hands them to a pool job that
 * either updates the FolderIndex entry by entry or lists the folder again, then posts the newest
 * entries back. takeListing turns those entries into ShelfFile records, reusing each path's id and
 * record while its modification time is unchanged. It then emits filesChanged and looks again for
 * changes that arrived meanwhile. m_listing keeps a second look from starting while one is
 * running.
 */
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
    // A single thread, together with m_listing, keeps jobs that work on the same index from
    // overlapping.
    m_lister.setMaxThreadCount(1);
    // Watching starts first: a download that lands while the folder is listed is then not missed.
    startWatching();
    refresh();
}

DownloadsManager::~DownloadsManager() {
    if (m_directorySource)
        m_directorySource->cancel();
    // The listing reads the folder through `m_contents`: none may run past the list.
    m_lister.clear();
    // clear drops queued jobs; waitForDone then waits for the one already running.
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
    // A change marked as everything forces a full listing rather than an update by name.
    takeFolderEvent({{}, true});
}

void DownloadsManager::takeFolderEvent(const platform::FolderChanges& changes) {
    platform::checkMainThread("DownloadsManager::takeFolderEvent");
    m_waiting.add(changes);
    // While a look runs, changes only accumulate; the look's reply calls lookAgain to pick them
    // up.
    if (!m_listing)
        lookAgain();
}

void DownloadsManager::lookAgain() {
    if (m_waiting.isEmpty())
        return;
    const platform::FolderChanges waiting = m_waiting.take();
    // No folder: nothing to wait for.
    if (!m_directory) {
        // With no folder the list becomes empty and filesChanged is still emitted.
        takeListing(std::nullopt);
        return;
    }
    m_listing = true;
    const platform::FolderContents& contents = m_contents;
    m_lister.start(
        [this, back = platform::Handback(this), &contents, index = m_index, directory = *m_directory, waiting] {
            // A full listing is made when one is asked for, when the folder has never been read,
            // or when update reports that its result cannot be trusted.
            if (waiting.everything || !index->listed || !index->update(contents, directory, waiting.names))
                index->list(contents, directory);
            std::optional<QList<Listed>> newest = index->shown(directory);
            // The newest 80 as they were: the main thread has nothing to do but know the look is done.
            const bool same = index->handed.has_value() && newest == index->handed;
            if (!same)
                index->handed = newest;
            back.post([this, same, newest = std::move(newest)] {
                if (same) {
                    // takeListing is skipped here, so m_listing is cleared before looking again.
                    m_listing = false;
                    lookAgain();
                } else {
                    takeListing(newest);
                }
            });
        });
}

void DownloadsManager::FolderIndex::list(const platform::FolderContents& contents, const QString& folder) {
    newest.clear();
    whole = true;
    const std::optional<QList<platform::FolderEntry>> entries = contents.entries(folder);
    // When the folder cannot be read, listed stays false and shown returns no list.
    listed = entries.has_value();
    if (!entries)
        return;
    // Newest first; entries of equal dates keep the order of the listing, and entries without a date come last.
    // Only the kept ones, and the newest of the rest, are put in order.
    std::vector<Kept> all;
    all.reserve(size_t(entries->size()));
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const platform::FolderEntry& entry = (*entries)[i];
        // A missing date becomes the smallest value so it sorts last; the position i breaks ties
        // between equal dates.
        all.push_back({entry.name, entry.modified.value_or(std::numeric_limits<qint64>::min()), quint64(i)});
    }
    nextOrder = quint64(all.size());
    // One more than keptLimit is ordered so the first entry past the kept ones is known. For
    // example, with 500 entries and a limit of 200, only 201 places are sorted, and the 201st
    // becomes bound.
    const size_t sorted = std::min(all.size(), size_t(keptLimit) + 1);
    std::partial_sort(all.begin(), all.begin() + qsizetype(sorted), all.end(),
                      [](const Kept& a, const Kept& b) { return a.before(b); });
    if (all.size() > size_t(keptLimit)) {
        whole = false;
        bound = all[size_t(keptLimit)];
        all.resize(size_t(keptLimit));
    }
    newest = std::move(all);
    newest.shrink_to_fit();
}

bool DownloadsManager::FolderIndex::update(const platform::FolderContents& contents, const QString& folder,
                                           const QList<QByteArray>& names) {
    for (const QByteArray& name : names) {
        std::optional<quint64> order;
        // A name already held is taken out first, so it goes back in at its new date's place but
        // keeps its old tie-break order.
        const auto held = std::find_if(newest.begin(), newest.end(), [&name](const Kept& k) { return k.name == name; });
        if (held != newest.end()) {
            order = held->order;
            newest.erase(held);
        }
        const std::optional<platform::FolderEntry> entry = contents.entry(folder, name);
        // Gone, renamed away, or hidden.
        if (!entry)
            continue;
        const Kept kept{name, entry->modified.value_or(std::numeric_limits<qint64>::min()),
                        order ? *order : nextOrder++};
        // Older than every entry not kept: it joins them.
        if (!whole && !kept.before(bound))
            continue;
        newest.insert(std::upper_bound(newest.begin(), newest.end(), kept,
                                       [](const Kept& a, const Kept& b) { return a.before(b); }),
                      kept);
        if (newest.size() > size_t(keptLimit)) {
            whole = false;
            // The entry pushed out came before the old bound, so it becomes the newest of the
            // entries not kept.
            bound = newest.back();
            newest.pop_back();
        }
    }
    // After removals the kept entries can fall below listingLimit while the unkept ones that
    // should fill the gap are not held; returning false then makes the caller list the folder
    // again.
    return whole || newest.size() >= size_t(listingLimit);
}

std::optional<QList<DownloadsManager::Listed>> DownloadsManager::FolderIndex::shown(const QString& folder) const {
    if (!listed)
        return std::nullopt;
    // Up to keptLimit entries are held but only listingLimit are shown; the extra entries let
    // removals be absorbed without a new listing.
    const auto count = std::min<qsizetype>(qsizetype(newest.size()), listingLimit);
    QList<Listed> shown;
    shown.reserve(count);
    const QString prefix = folder + QLatin1Char('/');
    for (qsizetype i = 0; i < count; ++i) {
        const Kept& kept = newest[size_t(i)];
        shown.append({prefix + QFile::decodeName(kept.name), kept.sortKey == std::numeric_limits<qint64>::min()
                                                                 ? std::nullopt
                                                                 : std::optional<qint64>(kept.sortKey)});
    }
    return shown;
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
    // The maps are replaced whole, so a path that drops off the list loses its id and gets a new
    // one if it returns.
    m_files = std::move(listed);
    m_stableIDs = std::move(listedIDs);
    m_listedTimes = std::move(listedTimes);
    emit filesChanged();
    lookAgain();
}

void DownloadsManager::startWatching() {
    if (!m_directory)
        return;
    using Event = platform::FolderWatcher::Event;
    // The returned source is kept so the destructor can cancel it.
    m_directorySource = m_watcher.start(*m_directory, Event::write | Event::rename | Event::remove, this,
                                        [this](const platform::FolderChanges& changes) { takeFolderEvent(changes); });
}
