#pragma once

#include "files/ShelfFile.h"
#include "base/GatheredFolderChanges.h"
#include "platform/FolderWatcher.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class FileIcons;
class FolderContents;
} // namespace platform

// The newest 80 entries of the Downloads folder (files and folders, hidden ones left out), newest first, listed
// at creation and again at every change of the folder. Each path keeps one id for as long as it stays listed, so a
// tile keeps its identity across listings; a path that leaves the list is forgotten, and comes back as a new tile.
//
// A Downloads folder may hold a hundred thousand entries and change several times a second: it is listed, dated and
// sorted on a thread of the list's own, which keeps the newest entries (more than the 80 shown) between events. A
// folder event that names its entries has only those looked at there, so it costs the same in a big folder as in a
// small one; the folder is listed whole only at creation, when the watch cannot say what changed, and when more of
// the entries kept went than were kept beyond the 80. The main thread is handed the newest 80 only when they
// changed, and reads again (size and icon) only those that are new or were written since. Events that come while
// the list's thread is busy are gathered into one more look.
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
    // Run by each folder event: looks at the entries `changes` names, or lists the folder again when it names none.
    void takeFolderEvent(const platform::FolderChanges& changes);
    // How many entries the list's thread keeps between events.
    static constexpr int keptLimit = 1024;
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
        bool operator==(const Listed&) const = default;
    };
    // One of the entries the list's thread keeps.
    struct Kept {
        QByteArray name;
        qint64 sortKey;
        // Its place in the listing, for entries of the same date; entries seen later come after.
        quint64 order;
        // Whether it comes before `other` in the newest-first order.
        bool before(const Kept& other) const {
            return sortKey != other.sortKey ? sortKey > other.sortKey : order < other.order;
        }
    };
    // The newest entries of the folder, held by the list's thread between events. Only that thread touches it.
    struct FolderIndex {
        // Whether a listing was made and the folder could be read.
        bool listed = false;
        // The newest `keptLimit` entries at most, newest first.
        std::vector<Kept> newest;
        // Whether `newest` holds every entry of the folder; else every entry not held comes after `bound`.
        bool whole = true;
        Kept bound{{}, 0, 0};
        quint64 nextOrder = 0;
        // The newest `listingLimit` as last handed to the main thread.
        std::optional<QList<Listed>> handed;

        void list(const platform::FolderContents& contents, const QString& folder);
        // Looks at the entries `names`; answers false when too many of the kept entries went for the newest
        // `listingLimit` to be known without listing the folder again.
        bool update(const platform::FolderContents& contents, const QString& folder, const QList<QByteArray>& names);
        std::optional<QList<Listed>> shown(const QString& folder) const;
    };
    QUrl directoryURLValue() const { return m_directory ? QUrl::fromLocalFile(*m_directory) : QUrl(); }
    void startWatching();
    // Has the list's thread look at what the folder events since the last look named.
    void lookAgain();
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
    // What folder events named while the list's thread was busy: looked at once it is done.
    GatheredFolderChanges m_waiting;
    std::shared_ptr<FolderIndex> m_index = std::make_shared<FolderIndex>();
    // One thread: listings run one after another.
    QThreadPool m_lister;
};
