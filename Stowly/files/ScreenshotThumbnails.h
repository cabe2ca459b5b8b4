#pragma once

#include "base/ReducedPicture.h"
#include "files/ThumbnailCache.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The pictures of the Shots tab's tiles. The screenshot list keeps no pixels: a tile asks here for its
// screenshot's thumbnail at the size it shows it, and gets it at once when it is held, else a moment later, read
// on threads of this class's own from the desktop's thumbnail cache (or, when that has no good entry, from the
// screenshot itself, writing the entry for next time). What was read is kept for the tiles around the ones on
// screen, within `budgetBytes`, the least recently asked for going first; so scrolling back costs nothing, and a
// folder of any size costs no more.
//
// The newest request is served first: while the grid scrolls, the tiles coming on screen go before those that
// have already left, whose requests are dropped with their tiles.
class ScreenshotThumbnails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screenshot list")
public:
    // What the thumbnails held here may take, whatever the folder holds.
    static constexpr qint64 budgetBytes = 16 * 1024 * 1024;
    // Pictures claiming more pixels than this on a side are not taken for images.
    static constexpr int maxImageSide = 32768;

    explicit ScreenshotThumbnails(ThumbnailCache cache, QObject* parent = nullptr);
    ~ScreenshotThumbnails() override;

    const ThumbnailCache& cache() const { return m_cache; }

    // One wish for a thumbnail; its callback never runs once this is gone.
    class Ticket {
    public:
        Ticket() : m_cancelled(std::make_shared<std::atomic_bool>(false)) {}
        ~Ticket() { m_cancelled->store(true); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        friend class ScreenshotThumbnails;
        std::shared_ptr<std::atomic_bool> m_cancelled;
    };

    // What a tile shows: the screenshot at `path` as it was when listed (`stamp`), fitted into `side` x `side`
    // pixels, its corners rounded by `radius` pixels.
    struct Want {
        QString path;
        ThumbnailCache::Stamp stamp;
        int side = 0;
        int radius = 0;
    };
    // The thumbnail when it is held; a null image otherwise.
    QImage held(const Want& want);
    // Reads the thumbnail off the main thread and hands it to `done` on the main thread (a null image when the file
    // yields none), unless the ticket is gone by then.
    std::unique_ptr<Ticket> request(const Want& want, std::function<void(const QImage&)> done);
    qint64 heldBytes() const { return m_held.totalCost(); }
    int heldCount() const { return int(m_held.count()); }
    // Ends the reading for good: at quit, so that nothing waits for it.
    void stopReading();

    // The size of a picture of `full` pixels fitted into `side` x `side`, its proportions kept, at least a pixel.
    static QSize fittedSize(QSize full, int side);
    // The picture in the file at `path` fitted into `side` x `side` pixels, decoded reduced; nothing when the file
    // holds no picture, is no regular file, has a side of 0 or above maxImageSide, or `stop` turns true meanwhile.
    static std::optional<QImage> read(const QString& path, int side, std::shared_ptr<const std::atomic_bool> stop = {});
    // What a tile is shown: the thumbnail of `want`, from a cache entry good for it, else read from the file (whose
    // entry is then written). Nothing when neither yields a picture. Safe on any thread.
    static std::optional<QImage> make(const Want& want, const ThumbnailCache& cache,
                                      std::shared_ptr<const std::atomic_bool> stop = {});
    // Whether the file at `path` yields a picture, as the list asks before it takes a screenshot in: yes at once when
    // the cache holds a good entry of it; else the picture is read, and its entry written. The file's stamp; nothing
    // when it yields no picture, or changed while it was read (it is being written). Safe on any thread.
    static std::optional<ThumbnailCache::Stamp> prepare(const QString& path, const ThumbnailCache& cache,
                                                        std::shared_ptr<const std::atomic_bool> stop = {});

    // What tells one wish from another: a tile asks again only when this changes.
    static QString keyOf(const Want& want);

private:
    ThumbnailCache m_cache;
    QCache<QString, QImage> m_held;
    QThreadPool m_readers;
    int m_sequence = 0;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    // The tickets whose reads may still run, cancelled all at once when the reading ends.
    std::vector<std::weak_ptr<std::atomic_bool>> m_live;
};
