#pragma once

#include "files/ThumbnailCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// One screenshot as a listing of the folder finds it.
struct ScreenshotEntry {
    QString path;
    QString name;
    // When the screenshot was made, as far as the file tells: the later of its creation and its last write (a file
    // written again holds the later picture); nothing when it cannot be read.
    std::optional<QDateTime> created;
    // Nothing when the file's attributes cannot be read (it is gone).
    std::optional<qint64> size;
    // The file as it is now: a tile made of another stamp shows an older picture.
    ThumbnailCache::Stamp stamp;
};

// What the screenshot folder held at its last look, and the looks themselves: the whole folder listed, or only the
// entries a folder event named. Each look compares what it finds with what was held and answers only what changed.
// The screenshot list keeps one index on its listing thread; only one thread at a time may use an index.
class ScreenshotFolderIndex {
public:
    // What one look found.
    struct Changes {
        // False when the folder could not be listed.
        bool listed = false;
        // The screenshots that appeared or were written again since the last look.
        QList<ScreenshotEntry> changed;
        // The paths of those that went.
        QStringList removed;
    };

    // Lists the folder whole and holds every screenshot in it, also those beyond the newest `limit`, so that a later
    // look brings only what is new or written again. The newest `limit`, newest first; nothing when the folder cannot
    // be listed.
    std::optional<QList<ScreenshotEntry>> listNewest(const QString& folder, int limit,
                                                     const std::shared_ptr<const std::atomic_bool>& stop);
    // Lists the folder whole again. A folder that cannot be listed forgets everything held.
    Changes update(const QString& folder, const std::shared_ptr<const std::atomic_bool>& stop);
    // As update(), for the entries `names` alone.
    Changes updateNames(const QString& folder, const QList<QByteArray>& names);
    // Forgets the file, so that the next look that finds it brings it again.
    void forget(const QString& path);

    // A lower-case extension of png, jpg, jpeg or tiff and a name beginning with "Screenshot", "Screen Shot" or
    // "CleanShot", in exactly that case.
    static bool isScreenshotFile(const QString& name);
    // Whether a name may pass the screenshot test, by its first bytes: most entries of a big folder are turned away
    // without being decoded.
    static bool mayBeScreenshot(const char* name);
    // The entries that pass the screenshot test, one level, in the order the file system gives; nothing when the
    // folder cannot be listed. Only those entries' attributes are read. Ends early, with what it has, once `stop`
    // turns true.
    static std::optional<QList<ScreenshotEntry>> listScreenshots(const QString& folder,
                                                                 std::shared_ptr<const std::atomic_bool> stop = {});
    // The entry of one file as a listing gives it.
    static ScreenshotEntry entryOf(const QString& path);
    // Newest first by creation date, undated entries last; equal dates keep their order.
    static QList<ScreenshotEntry> sortedNewestFirst(QList<ScreenshotEntry> entries);

private:
    QHash<QString, ThumbnailCache::Stamp> m_stamps;
};
