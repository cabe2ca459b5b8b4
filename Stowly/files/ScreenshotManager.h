#pragma once

#include "files/ScreenshotFolderIndex.h"
#include "files/ScreenshotItem.h"
#include "files/ScreenshotThumbnails.h"
#include "files/ThumbnailCache.h"
#include "base/GatheredFolderChanges.h"
#include "platform/FolderWatcher.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class Pasteboard;
class ScreenshotPreferences;
} // namespace platform

// The recent screenshots of the desktop's screenshot folder: at creation the newest 50, then every screenshot that
// appears in the folder, put on top and counted as unseen until the Shots tab is shown. Lives in memory only; the
// files are only ever read.
//
// A screenshot is taken in once its picture reads; the list keeps no pixels of it, whatever the folder holds. Its
// thumbnail goes to the desktop's thumbnail cache, where the Shots tab's tiles read it (ScreenshotThumbnails), and
// where a later start finds it instead of reading the picture again.
//
// The folder is listed and the pictures are read on threads of the list's own, never on the main thread: a folder
// may hold pictures that take seconds to read, or a pipe whose opening would wait for good, and tens of thousands of
// screenshots. Creation returns at once; the newest 50 come in as their thumbnails are ready, each at its place in
// the newest-first order. The folder is listed whole only at creation, and when the watch cannot say which entries
// changed (the folder went or came back, events were lost); a folder event that names its entries has only those
// looked at, on the listing thread (ScreenshotFolderIndex). Either way the listing thread compares what it finds with
// what it held, and the main thread is handed only what changed: the screenshots that appeared or were written again,
// and those that went.
//
// A screenshot written again under its name (tools that save under a fixed name do so for every shot, in place or
// renamed over the old file) is a new screenshot: its older tile goes, and the new one comes in on top, counted as
// unseen, with its own picture, size and date. A write cut short does not replace the tile until it reads; of
// writes in quick succession, the last one is what the tile ends up showing.
class ScreenshotManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once at start-up")
    Q_PROPERTY(qint64 unseenCount READ unseenCount WRITE setUnseenCount NOTIFY unseenCountChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    // Why the last copy could not be made; empty when it was made, and again a few seconds after a failure.
    Q_PROPERTY(QString copyFailure READ copyFailure NOTIFY copyFailureChanged)
    Q_PROPERTY(ScreenshotThumbnails* thumbnails READ thumbnails CONSTANT)
public:
    static constexpr int listingLimit = 50;
    // A new screenshot is read this long after the folder event that showed it.
    static constexpr double addDelay = 0.5;
    // Pictures claiming more pixels than this on a side are not taken for images.
    static constexpr int maxImageSide = 32768;
    // A file that cannot be read yet is tried again while it changes, and this many more times once it stops
    // changing; after that only a later folder event brings it back.
    static constexpr int unchangedRetries = 10;

    // One entry of a folder listing.
    using Entry = ScreenshotEntry;

    // Starts watching the folder and listing it; the screenshots come in afterwards, through the event loop.
    ScreenshotManager(platform::FolderWatcher& watcher, const platform::ScreenshotPreferences& preferences,
                      platform::Pasteboard& pasteboard, platform::Clock& clock, QObject* parent = nullptr);
    ~ScreenshotManager() override;

    const QList<ScreenshotItem>& items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    std::optional<ScreenshotItem> item(const QUuid& id) const;
    qint64 unseenCount() const { return m_unseenCount; }
    void setUnseenCount(qint64 count);
    const QString& screenshotDir() const { return m_screenshotDir; }
    // The tiles' thumbnails.
    ScreenshotThumbnails* thumbnails() const { return m_thumbnails; }
    bool isWatching() const { return m_dirSource != nullptr; }
    platform::Clock& clock() const { return m_clock; }
    // Whether the folder is being listed or a picture read.
    bool isReading() const { return m_listing || m_reads > 0; }
    // Ends the reading for good, cutting short a picture being decoded: at quit, so that nothing waits for it.
    void stopReading();

    // Takes the item out of the list; the file stays.
    void remove(const ScreenshotItem& item);
    Q_INVOKABLE void remove(const QString& id);
    // Empties the list; the files stay.
    Q_INVOKABLE void clearAll();
    // Puts the screenshot on the clipboard as the file's own bytes under its own type (image/png, image/jpeg,
    // image/tiff), nothing decoded. The file is read on a worker, so this returns at once; imageCopied() follows
    // once the clipboard holds it, or copyFailure tells why it could not be made (the clipboard is then left as it
    // was). A newer copy supersedes one whose file is still being read.
    void copyImageToPasteboard(const ScreenshotItem& item);
    Q_INVOKABLE void copyImageToPasteboard(const QString& id);
    const QString& copyFailure() const { return m_copyFailure; }
    // A copy's failure stays shown this long.
    static constexpr double copyFailureSeconds = 6;
    // Files larger than this are not copied.
    static constexpr qint64 maxCopyBytes = 64 * 1024 * 1024;

    // What a copy puts on the clipboard: the bytes of the file at `path` and their type; or, when it cannot be
    // made, why, in a sentence for the Shots tab. Reads only the file and the picture's header. Safe on any thread.
    struct CopyData {
        QByteArray bytes;
        QString mimeType;
        QString failure;
    };
    static CopyData readForCopy(const QString& path);

    // Has the folder listed again off the main thread, then schedules the screenshots that appeared or were written
    // again since the last listing, and takes out of the list those whose files are no longer in the folder. The
    // folder gone (or no longer a folder one can read) empties the list; a folder back at its path brings in what
    // it holds, as new screenshots.
    void scanForNewScreenshots();
    // Run by each folder event: as scanForNewScreenshots() for the entries `changes` names, or for the whole folder
    // when it names none. Events that come while the listing thread is busy are gathered into one more look.
    void takeFolderEvent(const platform::FolderChanges& changes);

    // The folder the desktop names, a leading "~" standing for `home`; else the "Desktop" folder in `home`.
    static QString chooseScreenshotDir(const std::optional<QString>& location, const QString& home);
    // Newest first by creation date, undated entries last; equal dates keep their order.
    static QList<Entry> sortedNewestFirst(QList<Entry> entries) {
        return ScreenshotFolderIndex::sortedNewestFirst(std::move(entries));
    }
    // "512 B", "1023 KB", "2.5 MB"; empty when the size is unknown.
    static QString fileSizeText(std::optional<qint64> bytes);
    // The whole image of a file; nothing when it holds none, is no regular file, or has a side of 0 or above
    // maxImageSide.
    static std::optional<QImage> loadImage(const QString& path);

signals:
    void itemsChanged();
    void unseenCountChanged();
    void imageCopied();
    void copyFailureChanged();

private:
    struct Pending {
        // The file as the last read found it.
        ThumbnailCache::Stamp stamp;
        int unchanged = 0;
        // Written again while it was being read: read once more afterwards.
        bool again = false;
    };
    // The outcome of a delayed read: the file as it was read, and its stamp when it yielded a picture.
    struct AddedRead {
        Entry entry;
        std::optional<ThumbnailCache::Stamp> thumbnail;
    };

    void loadExistingScreenshots();
    // Has the listing thread look at what the folder events since the last look named.
    void lookAgain();
    void takeListing(quint64 generation, const std::optional<QList<Entry>>& newest);
    void takeChanges(const ScreenshotFolderIndex::Changes& changes);
    // A new or rewritten screenshot that a listing found.
    void consider(const Entry& entry);
    // Forgets the paths: their items, and what is read of them.
    void dropPaths(const QSet<QString>& paths);
    // The listing thread forgets the file, so that the next folder event brings it again.
    void forgetListed(const QString& path);
    void takeCreationThumbnail(quint64 generation, int rank, const Entry& entry,
                               const std::optional<ThumbnailCache::Stamp>& thumbnail);
    void startWatching();
    ScreenshotItem makeItem(const Entry& entry, const ThumbnailCache::Stamp& thumbnail) const;
    void scheduleAdd(const QString& path);
    void addScreenshot(const QString& path);
    void takeAddedThumbnail(const AddedRead& read);
    // Runs `read` on a thread of `pool` and hands its result to `take` on the main thread, unless the list is gone
    // or has stopped reading by then.
    template <typename Result>
    void readInBackground(QThreadPool& pool, std::function<Result()> read, std::function<void(const Result&)> take);
    void takeCopyData(quint64 copy, const QString& path, const CopyData& data);
    void setCopyFailure(const QString& failure);

    platform::Pasteboard& m_pasteboard;
    platform::Clock& m_clock;
    platform::FolderWatcher& m_watcher;
    QString m_screenshotDir;
    ThumbnailCache m_cache;
    ScreenshotThumbnails* m_thumbnails = nullptr;
    QList<ScreenshotItem> m_items;
    qint64 m_unseenCount = 0;
    std::unique_ptr<platform::FolderWatch> m_dirSource;
    // The paths of the files in the list, each with the stamp its item was made of.
    QHash<QString, ThumbnailCache::Stamp> m_known;
    // Every screenshot the last listing saw, whether or not it is in the list; a file that could not be read is
    // left out, so that it is tried again. Touched only on m_lister's thread.
    std::shared_ptr<ScreenshotFolderIndex> m_index = std::make_shared<ScreenshotFolderIndex>();
    // Screenshots waiting for their delayed read.
    QHash<QString, Pending> m_pending;
    // The newest screenshots of the creation listing whose thumbnails are still being read.
    QSet<QString> m_loading;
    // The place in the newest-first order of each listed item that came from the creation listing; the items the
    // folder watch added stand above them all.
    QHash<QString, int> m_creationRanks;
    // Bumped by clearAll, so that what the creation listing still has on its way is dropped.
    quint64 m_generation = 0;
    // The folder is being listed, at creation or for an event.
    bool m_listing = false;
    // What folder events named while the listing thread was busy: looked at once it is done.
    GatheredFolderChanges m_waiting;
    int m_reads = 0;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    QThreadPool m_readers;
    // One thread, so that listings and the changes to the index run one after another, in order.
    QThreadPool m_lister;
    // Copies have a thread of their own: a copy never waits behind the thumbnails being read.
    QThreadPool m_copier;
    quint64 m_copies = 0;
    QString m_copyFailure;
};
