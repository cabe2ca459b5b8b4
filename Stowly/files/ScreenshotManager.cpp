#include "files/ScreenshotManager.h"

#include "platform/Clock.h"
#include "platform/FolderWatcher.h"
#include "platform/Pasteboard.h"
#include "platform/ScreenshotPreferences.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

namespace {

void assertMainThread(const QObject* object) {
    Q_ASSERT_X(QThread::currentThread() == object->thread(), "ScreenshotManager", "used off the main thread");
    Q_UNUSED(object);
}

bool sideAcceptable(int side) {
    return side > 0 && side <= ScreenshotManager::maxImageSide;
}

std::optional<QImage> thumbnailOf(const QString& path) {
    const std::optional<QImage> image = ScreenshotManager::loadImage(path);
    if (!image)
        return std::nullopt;
    return ScreenshotManager::makeThumbnail(*image);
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
      m_screenshotDir(chooseScreenshotDir(preferences.location(), QDir::homePath())) {
    loadExistingScreenshots();
    startWatching();
}

ScreenshotManager::~ScreenshotManager() = default;

ScreenshotManager& ScreenshotManager::shared() {
    static ScreenshotManager* instance = [] {
        const platform::Services& services = platform::Services::installed();
        auto* m = new ScreenshotManager(*services.folderWatcher, *services.screenshotPreferences, *services.pasteboard,
                                        *services.clock);
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return *instance;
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
    QImageReader reader(path);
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

QRectF ScreenshotManager::thumbnailRect(const QSizeF& imageSize) {
    const double side = thumbnailSide;
    const double ratio = imageSize.width() / imageSize.height();
    if (ratio <= 1)
        return QRectF((side - side * ratio) / 2, 0, side * ratio, side);
    return QRectF(0, (side - side / ratio) / 2, side, side / ratio);
}

QImage ScreenshotManager::makeThumbnail(const QImage& image) {
    QImage thumbnail(thumbnailSide, thumbnailSide, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    const QRectF target = thumbnailRect(image.size());
    // Scaling the whole picture down in one smooth step averages every pixel; drawing it scaled would sample.
    const QSize pixels(std::max(1, qRound(target.width())), std::max(1, qRound(target.height())));
    const QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&thumbnail);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, scaled);
    return thumbnail;
}

std::optional<ScreenshotItem> ScreenshotManager::item(const QUuid& id) const {
    for (const ScreenshotItem& entry : m_items) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void ScreenshotManager::setUnseenCount(qint64 count) {
    assertMainThread(this);
    m_unseenCount = count;
    emit unseenCountChanged();
}

ScreenshotItem ScreenshotManager::makeItem(const Entry& entry, const QImage& thumbnail) const {
    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = QUrl::fromLocalFile(entry.path);
    item.thumbnail = thumbnail;
    item.date = entry.created.value_or(m_clock.now());
    item.size = fileSizeText(entry.size);
    return item;
}

void ScreenshotManager::loadExistingScreenshots() {
    const std::optional<QList<Entry>> listing = listFolder(m_screenshotDir);
    if (!listing)
        return;
    QList<Entry> screenshots;
    for (const Entry& entry : *listing) {
        if (isScreenshotFile(entry.name))
            screenshots.append(entry);
    }
    screenshots = sortedNewestFirst(std::move(screenshots));

    // Everything listed is remembered as seen, also what lies beyond the newest 50, so that a later folder event
    // brings in only what is new.
    for (const Entry& entry : std::as_const(screenshots))
        m_seen.insert(entry.path, entry.modified);

    const QList<Entry> newest = screenshots.mid(0, listingLimit);
    // The pictures are decoded side by side; the list is complete before the constructor returns.
    const QList<std::optional<QImage>> thumbnails =
        QtConcurrent::blockingMapped(newest, [](const Entry& entry) { return thumbnailOf(entry.path); });
    for (qsizetype i = 0; i < newest.size(); ++i) {
        if (!thumbnails[i]) {
            // Perhaps still being written: the next folder event tries it again.
            m_seen.remove(newest[i].path);
            continue;
        }
        m_items.append(makeItem(newest[i], *thumbnails[i]));
        m_knownPaths.insert(newest[i].path);
    }
    if (!m_items.isEmpty())
        emit itemsChanged();
}

void ScreenshotManager::startWatching() {
    m_dirSource = m_watcher.start(m_screenshotDir, platform::FolderWatcher::Event::write, this,
                                  [this] { scanForNewScreenshots(); });
}

void ScreenshotManager::scanForNewScreenshots() {
    assertMainThread(this);
    const std::optional<QList<Entry>> listing = listFolder(m_screenshotDir);
    if (!listing)
        return;
    for (const Entry& entry : *listing) {
        if (!isScreenshotFile(entry.name) || m_knownPaths.contains(entry.path) || m_pending.contains(entry.path))
            continue;
        const auto seen = m_seen.constFind(entry.path);
        // A file listed before counts as new only once it has been written again.
        if (seen != m_seen.cend() && *seen == entry.modified)
            continue;
        scheduleAdd(entry.path);
    }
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
    const Entry entry = entryFor(info);
    const std::optional<QImage> thumbnail = thumbnailOf(path);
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
    assertMainThread(this);
    m_knownPaths.remove(item.url.toLocalFile());
    const auto removed = m_items.removeIf([&item](const ScreenshotItem& entry) { return entry.id == item.id; });
    if (removed > 0)
        emit itemsChanged();
}

void ScreenshotManager::remove(const QString& id) {
    if (const auto entry = item(QUuid(id)))
        remove(*entry);
}

void ScreenshotManager::clearAll() {
    assertMainThread(this);
    m_knownPaths.clear();
    if (m_items.isEmpty())
        return;
    m_items.clear();
    emit itemsChanged();
}

bool ScreenshotManager::copyImageToPasteboard(const ScreenshotItem& item) {
    assertMainThread(this);
    const std::optional<QImage> image = loadImage(item.url.toLocalFile());
    if (!image)
        return false;
    m_pasteboard.clearContents();
    return m_pasteboard.writeImage(*image);
}

bool ScreenshotManager::copyImageToPasteboard(const QString& id) {
    const auto entry = item(QUuid(id));
    return entry && copyImageToPasteboard(*entry);
}
