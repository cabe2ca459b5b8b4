#include "files/ScreenshotManager.h"

#include "files/ScreenshotThumbnails.h"
#include "platform/Clock.h"
#include "platform/FolderWatcher.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/RegularFile.h"
#include "platform/ScreenshotPreferences.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QQmlEngine>
#include <QThread>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool sideAcceptable(int side) {
    return side > 0 && side <= ScreenshotManager::maxImageSide;
}

// Reading thumbnails may keep a core or more busy for seconds; the panel's thread, where every click is answered,
// goes first. Once per thread of the list.
void yieldToTheMainThread() {
    static thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10) == 0;
    Q_UNUSED(lowered);
}

ScreenshotManager::Entry entryFor(const QFileInfo& info) {
    ScreenshotManager::Entry entry;
    entry.path = info.filePath();
    entry.name = info.fileName();
    entry.modified = info.lastModified();
    // Not every Linux file system records when a file was made; the time of its last write, which for a saved
    // screenshot is when it was taken, stands in.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = entry.modified;
    if (created.isValid())
        entry.created = created;
    if (info.exists())
        entry.size = info.size();
    return entry;
}

} // namespace

ScreenshotManager::ScreenshotManager(platform::FolderWatcher& watcher,
                                     const platform::ScreenshotPreferences& preferences,
                                     platform::Pasteboard& pasteboard, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard), m_clock(clock), m_watcher(watcher),
      m_screenshotDir(chooseScreenshotDir(preferences.location(), QDir::homePath())),
      m_cache(ThumbnailCache::forUser()), m_thumbnails(new ScreenshotThumbnails(m_cache, this)) {
    // Pictures are read side by side, but the main thread keeps a core to itself.
    m_readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    m_copier.setMaxThreadCount(1);
    // Watching starts first: a screenshot saved while the folder is listed is then not missed.
    startWatching();
    loadExistingScreenshots();
}

ScreenshotManager::~ScreenshotManager() {
    // The readers post to this list: none may run past it.
    stopReading();
}

void ScreenshotManager::stopReading() {
    m_stop->store(true);
    m_thumbnails->stopReading();
    m_readers.clear();
    m_readers.waitForDone();
    m_copier.clear();
    m_copier.waitForDone();
    m_listing = false;
    m_reads = 0;
}

template <typename Result>
void ScreenshotManager::readInBackground(std::function<Result()> read, std::function<void(const Result&)> take) {
    ++m_reads;
    m_readers.start(
        [this, back = platform::Handback(this), stop = m_stop, read = std::move(read), take = std::move(take)] {
            yieldToTheMainThread();
            Result result = stop->load() ? Result() : read();
            // A result that arrives after the list went is dropped with it.
            back.post([this, result = std::move(result), take] {
                if (m_stop->load())
                    return;
                --m_reads;
                take(result);
            });
        });
}

QString ScreenshotManager::chooseScreenshotDir(const std::optional<QString>& location, const QString& home) {
    if (!location)
        return home + QStringLiteral("/Desktop");
    if (*location == QStringLiteral("~"))
        return home;
    if (location->startsWith(QStringLiteral("~/")))
        return home + location->mid(1);
    return *location;
}

bool ScreenshotManager::isScreenshotFile(const QString& name) {
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("tiff")};
    static const QStringList prefixes = {QStringLiteral("Screenshot"), QStringLiteral("Screen Shot"),
                                         QStringLiteral("CleanShot")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !extensions.contains(name.mid(dot + 1).toLower()))
        return false;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&name](const QString& prefix) { return name.startsWith(prefix, Qt::CaseSensitive); });
}

std::optional<QList<ScreenshotManager::Entry>> ScreenshotManager::listFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists() || !QFileInfo(folder).isReadable())
        return std::nullopt;
    QList<Entry> entries;
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    entries.reserve(infos.size());
    for (const QFileInfo& info : infos)
        entries.append(entryFor(info));
    return entries;
}

QList<ScreenshotManager::Entry> ScreenshotManager::sortedNewestFirst(QList<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (!b.created)
            return bool(a.created);
        return a.created && *a.created > *b.created;
    });
    return entries;
}

QString ScreenshotManager::fileSizeText(std::optional<qint64> bytes) {
    if (!bytes || *bytes < 0)
        return {};
    const qint64 n = *bytes;
    if (n <= 1023)
        return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576)
        return QString::number(n / 1024) + QStringLiteral(" KB");
    // QString::number formats with a point whatever the user's locale.
    return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

std::optional<QImage> ScreenshotManager::loadImage(const QString& path) {
    platform::RegularFile file = platform::RegularFile::open(path);
    const std::unique_ptr<QIODevice> device = file.takeDevice();
    if (!device)
        return std::nullopt;
    QImageReader reader(device.get());
    // A header that claims an absurd size is refused before anything is allocated for it.
    const QSize claimed = reader.size();
    if (claimed.isValid() && (!sideAcceptable(claimed.width()) || !sideAcceptable(claimed.height())))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    if (!sideAcceptable(image.width()) || !sideAcceptable(image.height()))
        return std::nullopt;
    return image;
}

std::optional<ScreenshotItem> ScreenshotManager::item(const QUuid& id) const {
    for (const ScreenshotItem& entry : m_items) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void ScreenshotManager::setUnseenCount(qint64 count) {
    platform::checkMainThread("ScreenshotManager::setUnseenCount");
    m_unseenCount = count;
    emit unseenCountChanged();
}

ScreenshotItem ScreenshotManager::makeItem(const Entry& entry, const ThumbnailCache::Stamp& thumbnail) const {
    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = QUrl::fromLocalFile(entry.path);
    item.thumbnail = thumbnail;
    item.date = entry.created.value_or(m_clock.now());
    item.size = fileSizeText(entry.size);
    return item;
}

void ScreenshotManager::loadExistingScreenshots() {
    m_listing = true;
    const QString folder = m_screenshotDir;
    readInBackground<std::optional<QList<Entry>>>(
        [folder]() -> std::optional<QList<Entry>> {
            const std::optional<QList<Entry>> listing = listFolder(folder);
            if (!listing)
                return std::nullopt;
            QList<Entry> screenshots;
            for (const Entry& entry : *listing) {
                if (isScreenshotFile(entry.name))
                    screenshots.append(entry);
            }
            return sortedNewestFirst(std::move(screenshots));
        },
        [this, generation = m_generation](const std::optional<QList<Entry>>& listing) {
            takeListing(generation, listing);
        });
}

void ScreenshotManager::takeListing(quint64 generation, const std::optional<QList<Entry>>& listing) {
    m_listing = false;
    if (listing) {
        // Everything listed is remembered as seen, also what lies beyond the newest 50, so that a later folder
        // event brings in only what is new.
        for (const Entry& entry : *listing)
            m_seen.insert(entry.path, entry.modified);
        // Cleared before the listing was in: the list stays empty.
        const QList<Entry> newest = generation == m_generation ? listing->mid(0, listingLimit) : QList<Entry>();
        for (int rank = 0; rank < newest.size(); ++rank) {
            const Entry& entry = newest[rank];
            m_loading.insert(entry.path);
            readInBackground<std::optional<ThumbnailCache::Stamp>>(
                [path = entry.path, cache = m_cache, stop = m_stop] {
                    return ScreenshotThumbnails::prepare(path, cache, stop);
                },
                [this, generation = m_generation, rank, entry](const std::optional<ThumbnailCache::Stamp>& thumbnail) {
                    takeCreationThumbnail(generation, rank, entry, thumbnail);
                });
        }
    }
    if (m_rescanWhenListed) {
        m_rescanWhenListed = false;
        scanForNewScreenshots();
    }
}

void ScreenshotManager::takeCreationThumbnail(quint64 generation, int rank, const Entry& entry,
                                              const std::optional<ThumbnailCache::Stamp>& thumbnail) {
    // Gone from the folder while it was read.
    if (!m_loading.remove(entry.path))
        return;
    // Cleared meanwhile: it stays out like the rest.
    if (generation != m_generation)
        return;
    if (!thumbnail) {
        // Perhaps still being written: the next folder event tries it again.
        m_seen.remove(entry.path);
        return;
    }
    if (m_knownPaths.contains(entry.path))
        return;
    // Below what the folder watch added, and among the others by its place in the listing, whatever order the
    // thumbnails are ready in.
    qsizetype at = m_items.size();
    while (at > 0) {
        const auto found = m_creationRanks.constFind(m_items[at - 1].url.toLocalFile());
        if (found == m_creationRanks.cend() || *found < rank)
            break;
        --at;
    }
    m_items.insert(at, makeItem(entry, *thumbnail));
    m_knownPaths.insert(entry.path);
    m_creationRanks.insert(entry.path, rank);
    emit itemsChanged();
}

void ScreenshotManager::startWatching() {
    m_dirSource = m_watcher.start(m_screenshotDir, platform::FolderWatcher::Event::write, this,
                                  [this] { scanForNewScreenshots(); });
}

void ScreenshotManager::scanForNewScreenshots() {
    platform::checkMainThread("ScreenshotManager::scanForNewScreenshots");
    if (m_listing) {
        m_rescanWhenListed = true;
        return;
    }
    const std::optional<QList<Entry>> listing = listFolder(m_screenshotDir);
    // A folder that went took its files along: nothing of it stays listed.
    dropUnlisted(listing.value_or(QList<Entry>()));
    if (!listing)
        return;
    for (const Entry& entry : *listing) {
        if (!isScreenshotFile(entry.name) || m_knownPaths.contains(entry.path) || m_pending.contains(entry.path) ||
            m_loading.contains(entry.path))
            continue;
        const auto seen = m_seen.constFind(entry.path);
        // A file listed before counts as new only once it has been written again.
        if (seen != m_seen.cend() && *seen == entry.modified)
            continue;
        scheduleAdd(entry.path);
    }
}

void ScreenshotManager::dropUnlisted(const QList<Entry>& listing) {
    QSet<QString> listed;
    listed.reserve(listing.size());
    for (const Entry& entry : listing)
        listed.insert(entry.path);
    const auto gone = [&listed](const QString& path) { return !listed.contains(path); };
    // Forgotten as seen, so that a file of that name is new when it comes back; and whatever is being read of it
    // is dropped when it arrives.
    m_seen.removeIf([&gone](const auto& seen) { return gone(seen.key()); });
    m_pending.removeIf([&gone](const auto& pending) { return gone(pending.key()); });
    m_loading.removeIf(gone);
    const auto removed = m_items.removeIf([this, &gone](const ScreenshotItem& item) {
        const QString path = item.url.toLocalFile();
        if (!gone(path))
            return false;
        m_knownPaths.remove(path);
        m_creationRanks.remove(path);
        return true;
    });
    if (removed > 0)
        emit itemsChanged();
}

void ScreenshotManager::scheduleAdd(const QString& path) {
    m_pending.insert(path, m_pending.value(path));
    m_clock.after(addDelay, this, [this, path] { addScreenshot(path); });
}

void ScreenshotManager::addScreenshot(const QString& path) {
    if (m_knownPaths.contains(path)) {
        m_pending.remove(path);
        return;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        m_pending.remove(path);
        return;
    }
    readInBackground<std::optional<ThumbnailCache::Stamp>>(
        [path, cache = m_cache, stop = m_stop] { return ScreenshotThumbnails::prepare(path, cache, stop); },
        [this, entry = entryFor(info)](const std::optional<ThumbnailCache::Stamp>& thumbnail) {
            takeAddedThumbnail(entry, thumbnail);
        });
}

void ScreenshotManager::takeAddedThumbnail(const Entry& entry, const std::optional<ThumbnailCache::Stamp>& thumbnail) {
    const QString& path = entry.path;
    // Gone from the folder while it was read.
    if (!m_pending.contains(path))
        return;
    if (m_knownPaths.contains(path)) {
        m_pending.remove(path);
        return;
    }
    if (!thumbnail) {
        // Screenshot tools make the file first and write it afterwards: try again while it may still be growing.
        Pending& pending = m_pending[path];
        if (pending.size == entry.size.value_or(-1) && pending.modified == entry.modified) {
            ++pending.unchanged;
        } else {
            pending = {entry.size.value_or(-1), entry.modified, 0};
        }
        if (pending.unchanged < unchangedRetries)
            m_clock.after(addDelay, this, [this, path] { addScreenshot(path); });
        else
            m_pending.remove(path);
        return;
    }
    m_pending.remove(path);
    m_seen.insert(path, entry.modified);
    m_knownPaths.insert(path);
    m_unseenCount += 1;
    emit unseenCountChanged();
    m_items.prepend(makeItem(entry, *thumbnail));
    emit itemsChanged();
}

void ScreenshotManager::remove(const ScreenshotItem& item) {
    platform::checkMainThread("ScreenshotManager::remove");
    m_knownPaths.remove(item.url.toLocalFile());
    m_creationRanks.remove(item.url.toLocalFile());
    const auto removed = m_items.removeIf([&item](const ScreenshotItem& entry) { return entry.id == item.id; });
    if (removed > 0)
        emit itemsChanged();
}

void ScreenshotManager::remove(const QString& id) {
    if (const auto entry = item(QUuid(id)))
        remove(*entry);
}

void ScreenshotManager::clearAll() {
    platform::checkMainThread("ScreenshotManager::clearAll");
    m_knownPaths.clear();
    m_creationRanks.clear();
    ++m_generation;
    if (m_items.isEmpty())
        return;
    m_items.clear();
    emit itemsChanged();
}

ScreenshotManager::CopyData ScreenshotManager::readForCopy(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const auto failed = [&name](const QString& why) {
        return CopyData{{}, {}, QStringLiteral("\u201c%1\u201d could not be copied: %2").arg(name, why)};
    };
    platform::RegularFile file = platform::RegularFile::open(path);
    if (!file.isOpen()) {
        return failed(QFileInfo::exists(path) ? QStringLiteral("the file cannot be read.")
                                              : QStringLiteral("the file is no longer there."));
    }
    if (file.size() > maxCopyBytes)
        return failed(QStringLiteral("the file is larger than %1 MB.").arg(maxCopyBytes / (1024 * 1024)));
    CopyData data;
    data.bytes = file.readHead(std::max<qint64>(file.size(), 4096) + 1);
    if (data.bytes.size() > maxCopyBytes)
        return failed(QStringLiteral("the file is larger than %1 MB.").arg(maxCopyBytes / (1024 * 1024)));
    // The content decides, whatever the name says; only the header is read.
    if (data.bytes.startsWith("\x89PNG\r\n\x1a\n"))
        data.mimeType = QStringLiteral("image/png");
    else if (data.bytes.startsWith("\xff\xd8\xff"))
        data.mimeType = QStringLiteral("image/jpeg");
    else if (data.bytes.startsWith(QByteArrayView("II*\0", 4)) || data.bytes.startsWith(QByteArrayView("MM\0*", 4)))
        data.mimeType = QStringLiteral("image/tiff");
    QBuffer buffer(&data.bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = data.mimeType.isEmpty() ? QSize() : QImageReader(&buffer).size();
    if (!size.isValid() || size.isEmpty())
        return failed(QStringLiteral("the file holds no picture."));
    if (!sideAcceptable(size.width()) || !sideAcceptable(size.height())) {
        return failed(QStringLiteral("the picture is larger than %1 pixels on a side.").arg(maxImageSide));
    }
    return data;
}

void ScreenshotManager::copyImageToPasteboard(const ScreenshotItem& item) {
    platform::checkMainThread("ScreenshotManager::copyImageToPasteboard");
    const quint64 copy = ++m_copies;
    m_copier.start([back = platform::Handback(this), copy, path = item.url.toLocalFile(), this] {
        CopyData data = readForCopy(path);
        back.post([this, copy, path, data = std::move(data)] { takeCopyData(copy, path, data); });
    });
}

void ScreenshotManager::copyImageToPasteboard(const QString& id) {
    if (const auto entry = item(QUuid(id)))
        copyImageToPasteboard(*entry);
}

void ScreenshotManager::takeCopyData(quint64 copy, const QString& path, const CopyData& data) {
    // A newer copy was asked for meanwhile: that one is what the user wants on the clipboard.
    if (copy != m_copies)
        return;
    if (!data.failure.isEmpty()) {
        setCopyFailure(data.failure);
        return;
    }
    m_pasteboard.clearContents();
    if (!m_pasteboard.writeFormats({{data.mimeType, data.bytes}})) {
        setCopyFailure(QStringLiteral("\u201c%1\u201d could not be copied: the clipboard did not take it.")
                           .arg(QFileInfo(path).fileName()));
        return;
    }
    setCopyFailure({});
    emit imageCopied();
}

void ScreenshotManager::setCopyFailure(const QString& failure) {
    if (!failure.isEmpty()) {
        m_clock.after(copyFailureSeconds, this, [this, copy = m_copies] {
            if (copy == m_copies)
                setCopyFailure({});
        });
    }
    if (failure == m_copyFailure)
        return;
    m_copyFailure = failure;
    emit copyFailureChanged();
}
