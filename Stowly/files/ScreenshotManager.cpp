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
    m_lister.setMaxThreadCount(1);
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
    m_lister.clear();
    m_lister.waitForDone();
    m_copier.clear();
    m_copier.waitForDone();
    m_listing = false;
    m_reads = 0;
}

template <typename Result>
void ScreenshotManager::readInBackground(QThreadPool& pool, std::function<Result()> read,
                                         std::function<void(const Result&)> take) {
    ++m_reads;
    pool.start([this, back = platform::Handback(this), stop = m_stop, read = std::move(read), take = std::move(take)] {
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
    // The size of the very file the thumbnail was made of.
    item.size = fileSizeText(entry.size ? std::optional<qint64>(thumbnail.size) : std::nullopt);
    return item;
}

void ScreenshotManager::loadExistingScreenshots() {
    m_listing = true;
    readInBackground<std::optional<QList<Entry>>>(
        m_lister,
        [folder = m_screenshotDir, index = m_index, stop = m_stop] {
            return index->listNewest(folder, listingLimit, stop);
        },
        [this, generation = m_generation](const std::optional<QList<Entry>>& newest) {
            takeListing(generation, newest);
        });
}

void ScreenshotManager::takeListing(quint64 generation, const std::optional<QList<Entry>>& newest) {
    m_listing = false;
    // Cleared before the listing was in: the list stays empty.
    if (newest && generation == m_generation) {
        for (int rank = 0; rank < newest->size(); ++rank) {
            const Entry& entry = newest->at(rank);
            m_loading.insert(entry.path);
            readInBackground<std::optional<ThumbnailCache::Stamp>>(
                m_readers,
                [path = entry.path, cache = m_cache, stop = m_stop] {
                    return ScreenshotThumbnails::prepare(path, cache, stop);
                },
                [this, generation = m_generation, rank, entry](const std::optional<ThumbnailCache::Stamp>& thumbnail) {
                    takeCreationThumbnail(generation, rank, entry, thumbnail);
                });
        }
    }
    lookAgain();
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
        forgetListed(entry.path);
        return;
    }
    if (m_known.contains(entry.path))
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
    m_known.insert(entry.path, *thumbnail);
    m_creationRanks.insert(entry.path, rank);
    emit itemsChanged();
}

void ScreenshotManager::startWatching() {
    m_dirSource = m_watcher.start(m_screenshotDir, platform::FolderWatcher::Event::write, this,
                                  [this](const platform::FolderChanges& changes) { takeFolderEvent(changes); });
}

void ScreenshotManager::scanForNewScreenshots() {
    takeFolderEvent({{}, true});
}

void ScreenshotManager::takeFolderEvent(const platform::FolderChanges& changes) {
    platform::checkMainThread("ScreenshotManager::takeFolderEvent");
    // Most entries of a busy folder are no screenshots: they cost nothing more.
    m_waiting.add(changes,
                  [](const QByteArray& name) { return ScreenshotFolderIndex::mayBeScreenshot(name.constData()); });
    if (!m_listing)
        lookAgain();
}

void ScreenshotManager::lookAgain() {
    if (m_waiting.isEmpty() || m_stop->load())
        return;
    const platform::FolderChanges waiting = m_waiting.take();
    m_listing = true;
    readInBackground<ScreenshotFolderIndex::Changes>(
        m_lister,
        [folder = m_screenshotDir, index = m_index, stop = m_stop, waiting] {
            return waiting.everything ? index->update(folder, stop) : index->updateNames(folder, waiting.names);
        },
        [this](const ScreenshotFolderIndex::Changes& changes) { takeChanges(changes); });
}

void ScreenshotManager::takeChanges(const ScreenshotFolderIndex::Changes& changes) {
    m_listing = false;
    if (!changes.listed) {
        // A folder that went took its files along: nothing of it stays listed.
        QSet<QString> all;
        for (auto it = m_known.cbegin(); it != m_known.cend(); ++it)
            all.insert(it.key());
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
            all.insert(it.key());
        all.unite(m_loading);
        dropPaths(all);
    } else {
        if (!changes.removed.isEmpty())
            dropPaths(QSet<QString>(changes.removed.begin(), changes.removed.end()));
        for (const Entry& entry : changes.changed)
            consider(entry);
    }
    lookAgain();
}

void ScreenshotManager::consider(const Entry& entry) {
    // Written again while its first thumbnail was read: what was read is of the older picture, and the file comes in
    // as a new screenshot.
    m_loading.remove(entry.path);
    const auto pending = m_pending.find(entry.path);
    if (pending != m_pending.end()) {
        pending->again = true;
        return;
    }
    const auto known = m_known.constFind(entry.path);
    if (known != m_known.cend() && *known == entry.stamp)
        return;
    scheduleAdd(entry.path);
}

void ScreenshotManager::dropPaths(const QSet<QString>& paths) {
    if (paths.isEmpty())
        return;
    // Whatever is being read of them is dropped when it arrives.
    for (const QString& path : paths) {
        m_pending.remove(path);
        m_loading.remove(path);
    }
    const auto removed = m_items.removeIf([this, &paths](const ScreenshotItem& item) {
        const QString path = item.url.toLocalFile();
        if (!paths.contains(path))
            return false;
        m_known.remove(path);
        m_creationRanks.remove(path);
        return true;
    });
    if (removed > 0)
        emit itemsChanged();
}

void ScreenshotManager::forgetListed(const QString& path) {
    m_lister.start([index = m_index, path] { index->forget(path); });
}

void ScreenshotManager::scheduleAdd(const QString& path) {
    m_pending.insert(path, m_pending.value(path));
    m_clock.after(addDelay, this, [this, path] { addScreenshot(path); });
}

void ScreenshotManager::addScreenshot(const QString& path) {
    const auto pending = m_pending.find(path);
    // Gone from the folder meanwhile.
    if (pending == m_pending.end())
        return;
    pending->again = false;
    const auto known = m_known.constFind(path);
    if (known != m_known.cend() && *known == ScreenshotFolderIndex::entryOf(path).stamp) {
        m_pending.erase(pending);
        return;
    }
    readInBackground<AddedRead>(
        m_readers,
        [path, cache = m_cache, stop = m_stop] {
            AddedRead read;
            read.thumbnail = ScreenshotThumbnails::prepare(path, cache, stop);
            read.entry = ScreenshotFolderIndex::entryOf(path);
            // Written again while it was read: the picture is not the file's, and is read once more.
            if (read.thumbnail && *read.thumbnail != read.entry.stamp)
                read.thumbnail.reset();
            return read;
        },
        [this](const AddedRead& read) { takeAddedThumbnail(read); });
}

void ScreenshotManager::takeAddedThumbnail(const AddedRead& read) {
    const Entry& entry = read.entry;
    const QString& path = entry.path;
    const auto pending = m_pending.find(path);
    // Gone from the folder while it was read.
    if (pending == m_pending.end())
        return;
    if (!entry.size) {
        m_pending.erase(pending);
        return;
    }
    if (!read.thumbnail) {
        // Screenshot tools make the file first and write it afterwards: try again while it may still be growing.
        if (pending->stamp == entry.stamp) {
            ++pending->unchanged;
        } else {
            pending->stamp = entry.stamp;
            pending->unchanged = 0;
        }
        if (pending->unchanged < unchangedRetries || pending->again) {
            m_clock.after(addDelay, this, [this, path] { addScreenshot(path); });
        } else {
            m_pending.erase(pending);
            // Tried again at a later folder event.
            forgetListed(path);
        }
        return;
    }
    const bool again = pending->again;
    m_pending.erase(pending);
    const auto known = m_known.constFind(path);
    if (known == m_known.cend() || *known != *read.thumbnail) {
        // A screenshot written again under its name: its older tile makes way for the new one.
        if (known != m_known.cend()) {
            m_items.removeIf([&path](const ScreenshotItem& item) { return item.url.toLocalFile() == path; });
            m_creationRanks.remove(path);
        }
        m_known.insert(path, *read.thumbnail);
        m_unseenCount += 1;
        emit unseenCountChanged();
        m_items.prepend(makeItem(entry, *read.thumbnail));
        emit itemsChanged();
    }
    // Written again while this was read: the last write is what the tile must end up showing.
    if (again && ScreenshotFolderIndex::entryOf(path).stamp != *read.thumbnail)
        scheduleAdd(path);
}

void ScreenshotManager::remove(const ScreenshotItem& item) {
    platform::checkMainThread("ScreenshotManager::remove");
    m_known.remove(item.url.toLocalFile());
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
    m_known.clear();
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
