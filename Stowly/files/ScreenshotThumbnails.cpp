#include "files/ScreenshotThumbnails.h"

#include "platform/MainThread.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// A picture of `full` pixels reduced to fit the cache's `side`, never enlarged.
QSize cacheSize(QSize full, int side) {
    if (full.width() <= side && full.height() <= side)
        return full;
    return ScreenshotThumbnails::fittedSize(full, side);
}

// The picture scaled to `size` with its corners rounded off (transparent outside an arc of `radius` pixels), as
// the tile shows it: the tile then only places it.
QImage shown(const QImage& picture, QSize size, int radius) {
    QImage image =
        picture.size() == size ? picture : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius > 0 && !image.isNull()) {
        QPainterPath outside;
        outside.addRect(QRectF(image.rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(image.rect()), radius, radius);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(outside.subtracted(inside), Qt::black);
    }
    return image;
}

// The picture in a file at the cache's large size (never enlarged), with its own size.
std::optional<ReducedPicture> readForCache(const QString& path, std::shared_ptr<const std::atomic_bool> stop) {
    const int side = ThumbnailCache::side(ThumbnailCache::Flavor::large);
    std::optional<ReducedPicture> picture = ReducedPicture::read(
        path, [side](QSize full) { return cacheSize(full, side); }, ScreenshotThumbnails::maxImageSide,
        std::move(stop));
    if (!picture)
        return std::nullopt;
    // Formats read whole come at their own size.
    const QSize wanted = cacheSize(picture->fullSize, side);
    if (picture->image.size() != wanted)
        picture->image = picture->image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// Reads the picture of a file for the cache and writes its entry, unless the file changed meanwhile (it is still
// being written: its entry would not be of the picture the stamp names).
std::optional<ReducedPicture> readAndKeep(const QString& path, const ThumbnailCache::Stamp& stamp,
                                          const ThumbnailCache& cache, std::shared_ptr<const std::atomic_bool> stop) {
    std::optional<ReducedPicture> picture = readForCache(path, std::move(stop));
    if (!picture || ThumbnailCache::stampOf(path) != stamp)
        return std::nullopt;
    cache.write(path, ThumbnailCache::Flavor::large, stamp, picture->image, picture->fullSize);
    return picture;
}

} // namespace

ScreenshotThumbnails::ScreenshotThumbnails(ThumbnailCache cache, QObject* parent)
    : QObject(parent), m_cache(std::move(cache)) {
    m_held.setMaxCost(budgetBytes);
    // Two at a time: the tiles on screen are few, and the panel's own thread keeps its core.
    m_readers.setMaxThreadCount(2);
}

ScreenshotThumbnails::~ScreenshotThumbnails() {
    stopReading();
}

void ScreenshotThumbnails::stopReading() {
    m_stop->store(true);
    for (const std::weak_ptr<std::atomic_bool>& live : m_live) {
        if (const auto cancelled = live.lock())
            cancelled->store(true);
    }
    m_readers.clear();
    m_readers.waitForDone();
}

QString ScreenshotThumbnails::keyOf(const Want& want) {
    return QStringLiteral("%1\n%2.%3\n%4\n%5\n%6")
        .arg(want.path)
        .arg(want.stamp.modified)
        .arg(want.stamp.nanoseconds)
        .arg(want.stamp.size)
        .arg(want.side)
        .arg(want.radius);
}

QImage ScreenshotThumbnails::held(const Want& want) {
    const QImage* image = m_held.object(keyOf(want));
    return image ? *image : QImage();
}

std::unique_ptr<ScreenshotThumbnails::Ticket> ScreenshotThumbnails::request(const Want& want,
                                                                            std::function<void(const QImage&)> done) {
    auto ticket = std::make_unique<Ticket>();
    const std::shared_ptr<std::atomic_bool> cancelled = ticket->m_cancelled;
    std::erase_if(m_live, [](const std::weak_ptr<std::atomic_bool>& live) { return live.expired(); });
    m_live.push_back(cancelled);
    // The newest first: a higher priority runs sooner.
    m_readers.start(
        [this, back = platform::Handback(this), want, cancelled, stop = m_stop, cache = m_cache,
         done = std::move(done)] {
            if (cancelled->load() || stop->load())
                return;
            // Cut short when the tile goes, or when the reading ends (which cancels every ticket).
            const std::optional<QImage> image = make(want, cache, cancelled);
            back.post([this, key = keyOf(want), image = image.value_or(QImage()), cancelled, done] {
                if (m_stop->load())
                    return;
                if (!image.isNull())
                    m_held.insert(key, new QImage(image), image.sizeInBytes());
                if (!cancelled->load())
                    done(image);
            });
        },
        ++m_sequence);
    return ticket;
}

QSize ScreenshotThumbnails::fittedSize(QSize full, int side) {
    if (full.isEmpty() || side <= 0)
        return QSize(std::max(1, side), std::max(1, side));
    const double scale = std::min(double(side) / full.width(), double(side) / full.height());
    return QSize(std::clamp(int(std::lround(full.width() * scale)), 1, side),
                 std::clamp(int(std::lround(full.height() * scale)), 1, side));
}

std::optional<QImage> ScreenshotThumbnails::read(const QString& path, int side,
                                                 std::shared_ptr<const std::atomic_bool> stop) {
    const std::optional<ReducedPicture> picture = ReducedPicture::read(
        path, [side](QSize full) { return fittedSize(full, side); }, maxImageSide, std::move(stop));
    if (!picture)
        return std::nullopt;
    return shown(picture->image, fittedSize(picture->fullSize, side), 0);
}

std::optional<QImage> ScreenshotThumbnails::make(const Want& want, const ThumbnailCache& cache,
                                                 std::shared_ptr<const std::atomic_bool> stop) {
    const ThumbnailCache::Flavor flavor = ThumbnailCache::flavorFor(want.side);
    for (const ThumbnailCache::Flavor f : {flavor, ThumbnailCache::Flavor::large}) {
        if (const std::optional<QImage> entry = cache.read(want.path, f, want.stamp)) {
            // The picture's own proportions, where the entry tells them: its rounded sides would drift.
            const QSize full(entry->text(QStringLiteral("Thumb::Image::Width")).toInt(),
                             entry->text(QStringLiteral("Thumb::Image::Height")).toInt());
            return shown(*entry, fittedSize(full.isEmpty() ? entry->size() : full, want.side), want.radius);
        }
        if (f == ThumbnailCache::Flavor::large)
            break;
    }
    // No good entry: the file as it is now, whose entry is written for next time.
    const std::optional<ThumbnailCache::Stamp> now = ThumbnailCache::stampOf(want.path);
    if (!now)
        return std::nullopt;
    std::optional<ReducedPicture> picture = readAndKeep(want.path, *now, cache, std::move(stop));
    if (!picture)
        return std::nullopt;
    return shown(picture->image, fittedSize(picture->fullSize, want.side), want.radius);
}

std::optional<ThumbnailCache::Stamp> ScreenshotThumbnails::prepare(const QString& path, const ThumbnailCache& cache,
                                                                   std::shared_ptr<const std::atomic_bool> stop) {
    const std::optional<ThumbnailCache::Stamp> stamp = ThumbnailCache::stampOf(path);
    if (!stamp)
        return std::nullopt;
    if (cache.holds(path, ThumbnailCache::Flavor::large, *stamp) ||
        cache.holds(path, ThumbnailCache::Flavor::normal, *stamp))
        return stamp;
    if (!readAndKeep(path, *stamp, cache, std::move(stop)))
        return std::nullopt;
    return stamp;
}
