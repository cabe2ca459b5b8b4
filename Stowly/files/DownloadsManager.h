#pragma once

#include "files/ShelfFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace platform {
class FileIcons;
class FolderContents;
class FolderWatch;
class FolderWatcher;
} // namespace platform

// The newest 80 entries of the Downloads folder (files and folders, hidden ones left out), newest first, listed
// at creation and again at every change of the folder. Each path keeps one id for as long as it stays listed, so a
// tile keeps its identity across listings; a path that leaves the list is forgotten, and comes back as a new tile.
//
// A Downloads folder may hold a hundred thousand entries and change several times a second: it is listed, dated and
// sorted on a thread of the list's own, and the main thread is handed only the newest 80, of which it reads again
// (size and icon) only those that are new or were written since. Events that come while a listing runs make one
// more listing once it is in, so a burst of changes costs two listings at most.
class DownloadsManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made on first use of the Downloads list")
    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
    Q_PROPERTY(QUrl directoryURL READ directoryURLValue CONSTANT)
public:
    static constexpr int listingLimit = 80;

    // `directory` is the Downloads folder; nothing when the desktop names none.
    DownloadsManager(const platform::FolderContents& contents, platform::FolderWatcher& watcher,
                     const platform::FileIcons& icons, std::optional<QString> directory, QObject* parent = nullptr);
    ~DownloadsManager() override;

    const QList<ShelfFile>& files() const { return m_files; }
    int fileCount() const { return int(m_files.size()); }
    const std::optional<QString>& directory() const { return m_directory; }
    bool isWatching() const { return m_directorySource != nullptr; }

    // Has the folder listed again and replaces the list once the listing is in; an unlistable folder empties it.
    void refresh();
    // Whether a listing has come in since the list was made (before that an empty list says nothing).
    bool hasListed() const { return m_hasListed; }
    // Whether a listing runs or is due.
    bool isListing() const { return m_listing; }

    // The date an entry is sorted and shown by: its modification date, else its creation date, else the distant
    // past.
    static QDateTime entryDate(const std::optional<QDateTime>& modified, const std::optional<QDateTime>& created);
    static QDateTime distantPast();

signals:
    void filesChanged();

private:
    // One of the newest entries, as a listing hands it over.
    struct Listed {
        QString path;
        // Nanoseconds since 1970; nothing when the entry's attributes could not be read.
        std::optional<qint64> modified;
    };
    QUrl directoryURLValue() const { return m_directory ? QUrl::fromLocalFile(*m_directory) : QUrl(); }
    void startWatching();
    // The newest `listingLimit` entries of the folder, newest first; nothing when it cannot be listed. Any thread.
    static std::optional<QList<Listed>> newestEntries(const platform::FolderContents& contents, const QString& folder);
    void takeListing(const std::optional<QList<Listed>>& newest);

    const platform::FolderContents& m_contents;
    platform::FolderWatcher& m_watcher;
    const platform::FileIcons& m_icons;
    std::optional<QString> m_directory;
    QList<ShelfFile> m_files;
    std::unique_ptr<platform::FolderWatch> m_directorySource;
    // The ids of the paths listed now, and of no other.
    QHash<QString, QUuid> m_stableIDs;
    // The modification time each listed path had when its record was made.
    QHash<QString, std::optional<qint64>> m_listedTimes;
    bool m_hasListed = false;
    bool m_listing = false;
    // An event came while the folder was being listed: list again once the listing is in.
    bool m_relist = false;
    // One thread: listings run one after another.
    QThreadPool m_lister;
};
