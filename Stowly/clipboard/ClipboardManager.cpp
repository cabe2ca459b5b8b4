#include "clipboard/ClipboardManager.h"

#include "base/RecordCoding.h"
#include "base/SettingsManager.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <QBuffer>
#include <QImageReader>
#include <QQmlEngine>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

#include <malloc.h>

namespace {

const QDateTime& distantPast() {
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

QDateTime later(const QDateTime& time, double seconds) {
    return time.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// The allocator keeps what large pictures and their bytes freed in its heaps (each thread's its own) until told
// to hand it back; this walks them, so it runs on a worker.
void returnFreedMemory() {
    malloc_trim(0);
}

void returnFreedMemoryLater() {
    QThreadPool::globalInstance()->start(returnFreedMemory);
}

bool holdsImage(const QList<ClipboardItem>& items) {
    return std::any_of(items.cbegin(), items.cend(), [](const ClipboardItem& entry) {
        return entry.content.kind() == ClipboardContent::Kind::Image;
    });
}

// Whether a picture of these bytes decodes to more than `bytes`, by its header alone.
bool picturesLargerThan(const QByteArray& data, qsizetype bytes) {
    if (data.isEmpty())
        return false;
    QByteArray shared = data;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() && qint64(size.width()) * size.height() * 4 > bytes;
}

} // namespace

ClipboardManager::ClipboardManager(platform::Pasteboard& pasteboard, platform::Workspace& workspace,
                                   platform::Clock& clock, SettingsManager& settings, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard), m_workspace(workspace), m_clock(clock), m_settings(settings),
      m_ignoreChangesUntil(distantPast()) {}

ClipboardManager::~ClipboardManager() = default;

std::optional<ClipboardItem> ClipboardManager::item(const QUuid& id) const {
    for (const ClipboardItem& entry : m_items) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void ClipboardManager::setSearchQuery(const QString& query) {
    platform::checkMainThread("ClipboardManager::setSearchQuery");
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

void ClipboardManager::startMonitoring() {
    platform::checkMainThread("ClipboardManager::startMonitoring");
    stopMonitoring();
    m_lastChangeCount = m_pasteboard.changeCount();
    m_pollStart = m_clock.now();
    m_lastTick = 0;
    m_monitoring = true;
    if (!m_observing) {
        m_observing = true;
        // Held through this manager as context: once it is gone, nothing is armed.
        m_pasteboard.observeChanges(this, [this] { armNextTick(); });
    }
}

void ClipboardManager::stopMonitoring() {
    platform::checkMainThread("ClipboardManager::stopMonitoring");
    m_monitoring = false;
    if (m_pollTimer)
        m_pollTimer->invalidate();
    m_pollTimer.reset();
    // A large picture still being read would keep the quit waiting for seconds, for an entry no one will see.
    m_stopReads->store(true);
    m_stopReads = std::make_shared<std::atomic_bool>(false);
}

void ClipboardManager::armNextTick() {
    if (!m_monitoring || m_pollTimer)
        return;
    // Every tick in which the pasteboard had not changed would have done nothing; the first one to see this change
    // is the next tick of the grid after now (a tick that falls on this very moment has had its turn).
    qint64 elapsed = m_pollStart.msecsTo(m_clock.now());
    qint64 tick = std::max(m_lastTick + 1, elapsed / pollIntervalMs + 1);
    if (elapsed < 0 || tick * pollIntervalMs - elapsed > 2 * pollIntervalMs) {
        // The wall clock was set back: the grid starts again from now.
        m_pollStart = m_clock.now();
        m_lastTick = 0;
        elapsed = 0;
        tick = 1;
    }
    const qint64 delay = std::max<qint64>(0, tick * pollIntervalMs - elapsed);
    m_pollTimer = m_clock.schedule(double(delay) / 1000.0, false, this, [this, tick] {
        m_pollTimer.reset();
        m_lastTick = tick;
        checkPasteboard();
    });
}

void ClipboardManager::checkPasteboard() {
    platform::checkMainThread("ClipboardManager::checkPasteboard");
    if (m_clock.now() < m_ignoreChangesUntil) {
        m_lastChangeCount = m_pasteboard.changeCount();
        return;
    }
    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;

    // A password manager's copy is consumed and never read: the history would show the secret in the clear.
    if (m_pasteboard.isConcealed())
        return;

    std::optional<QString> source;
    if (const auto app = m_workspace.frontmostApplication(); app && !app->localizedName.isEmpty())
        source = app->localizedName;
    const Offer offer = takeOffer();
    if (offer.isQuickToRead()) {
        if (const auto content = readContent(offer))
            addItem(*content, source);
        return;
    }

    // The payload is made on a worker; it is added only when no newer change has been consumed by then, so a
    // later copy, a copy-back or an ignore window's write wins over it, as it would over a slower poll. A
    // picture is compared there with the pictures in the history as well, so that a comparison that decodes
    // both never falls to the main thread.
    const qint64 change = m_lastChangeCount;
    QList<ClipboardContent> pictures;
    if (!offer.tiff.isEmpty() || !offer.png.isEmpty() || !offer.jpeg.isEmpty()) {
        for (const ClipboardItem& entry : std::as_const(m_items)) {
            if (entry.content.kind() == ClipboardContent::Kind::Image)
                pictures.append(entry.content);
        }
    }
    const auto read = QtConcurrent::run([offer, pictures, stop = std::shared_ptr<const std::atomic_bool>(m_stopReads)] {
        std::optional<ClipboardContent> content = readContent(offer, stop);
        if (stop->load())
            return std::optional<ClipboardContent>();
        if (content && content->kind() == ClipboardContent::Kind::Image) {
            content->compareAhead(pictures);
            // The decoded pictures are gone again.
            returnFreedMemory();
        }
        return content;
    });
    platform::deliverLater(read, this, [this, change, source](const std::optional<ClipboardContent>& content) {
        if (content && change == m_lastChangeCount)
            addItem(*content, source);
    });
}

qsizetype ClipboardManager::Offer::bytes() const {
    return tiff.size() + png.size() + jpeg.size() + rtf.size() + text.size() * qsizetype(sizeof(QChar));
}

bool ClipboardManager::Offer::isQuickToRead() const {
    // A few kilobytes of PNG may hold a picture of many megapixels: pictures count by what they decode to.
    return bytes() <= clipboardInlineDecodeBytes && !picturesLargerThan(tiff, clipboardInlineDecodeBytes) &&
           !picturesLargerThan(png, clipboardInlineDecodeBytes) &&
           !picturesLargerThan(jpeg, clipboardInlineDecodeBytes);
}

ClipboardManager::Offer ClipboardManager::takeOffer() const {
    using DataType = platform::Pasteboard::DataType;
    Offer offer;
    offer.fileURLs = m_pasteboard.readFileURLs();
    if (!offer.fileURLs.isEmpty())
        return offer;
    offer.tiff = m_pasteboard.dataForType(DataType::TIFF);
    offer.png = m_pasteboard.dataForType(DataType::PNG);
    if (offer.tiff.isEmpty() && offer.png.isEmpty())
        offer.jpeg = m_pasteboard.dataForFormat(QStringLiteral("image/jpeg"));
    offer.rtf = m_pasteboard.dataForType(DataType::RTF);
    offer.text = m_pasteboard.stringForType();
    return offer;
}

std::optional<ClipboardContent> ClipboardManager::readContent(const Offer& offer,
                                                              std::shared_ptr<const std::atomic_bool> stop) {
    if (!offer.fileURLs.isEmpty())
        return ClipboardContent::fromFileURL(offer.fileURLs.first());

    QList<QByteArray> pictures;
    for (const QByteArray* data : {&offer.tiff, &offer.png, &offer.jpeg}) {
        if (!data->isEmpty())
            pictures.append(*data);
    }
    if (!pictures.isEmpty()) {
        if (std::optional<ClipboardContent> image = ClipboardContent::fromImageData(pictures, std::move(stop)))
            return image;
    }

    if (!offer.rtf.isEmpty()) {
        const std::optional<RichText> richText = RichText::fromRtf(offer.rtf);
        if (richText && !richText->string().trimmed().isEmpty() && richText->hasAttributes())
            return ClipboardContent::fromRichText(*richText);
    }

    if (!offer.text.trimmed().isEmpty())
        return ClipboardContent::fromText(offer.text);
    return std::nullopt;
}

ClipboardItem ClipboardManager::addItem(const ClipboardContent& content, const std::optional<QString>& sourceApp) {
    platform::checkMainThread("ClipboardManager::addItem");
    std::optional<ClipboardItem> result = promoteDuplicate(content, sourceApp);
    if (!result) {
        result = ClipboardItem{QUuid::createUuid(), content, m_clock.now(), sourceApp};
        m_items.prepend(*result);
        emit itemsChanged();
    }
    enforceLimit();
    return *result;
}

ClipboardItem ClipboardManager::renewAtTop(qsizetype index, const std::optional<QString>& sourceApp) {
    // One change for observers: the entry moves rather than leaving and coming back, so a view keeps its row.
    const ClipboardItem old = m_items.takeAt(index);
    ClipboardItem renewed{old.id, old.content, m_clock.now(), sourceApp ? sourceApp : old.sourceApp};
    m_items.prepend(renewed);
    emit itemsChanged();
    return renewed;
}

std::optional<ClipboardItem> ClipboardManager::promoteDuplicate(const ClipboardContent& content,
                                                                const std::optional<QString>& sourceApp) {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].content == content)
            return renewAtTop(i, sourceApp);
    }
    return std::nullopt;
}

void ClipboardManager::moveToTop(const QUuid& id, const std::optional<QString>& sourceApp) {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) {
            renewAtTop(i, sourceApp);
            return;
        }
    }
}

void ClipboardManager::enforceLimit() {
    const qint64 limit = std::max<qint64>(1, m_settings.maxClipboardItems());
    if (m_items.size() <= limit)
        return;
    QList<ClipboardItem> pinned;
    QList<ClipboardItem> unpinned;
    for (const ClipboardItem& entry : std::as_const(m_items))
        (m_pinnedIds.contains(entry.id) ? pinned : unpinned).append(entry);
    const qint64 room = std::max<qint64>(0, limit - pinned.size());
    QList<ClipboardItem> kept = pinned;
    kept.append(unpinned.mid(0, room));
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ClipboardItem& a, const ClipboardItem& b) { return a.timestamp > b.timestamp; });
    const bool droppedImage = holdsImage(unpinned.mid(room));
    m_items = kept;
    emit itemsChanged();
    if (droppedImage)
        returnFreedMemoryLater();

    QSet<QUuid> present;
    for (const ClipboardItem& entry : std::as_const(m_items))
        present.insert(entry.id);
    const QSet<QUuid> reduced = m_pinnedIds & present;
    if (reduced != m_pinnedIds) {
        m_pinnedIds = reduced;
        emit pinnedIdsChanged();
    }
}

bool ClipboardManager::copyToPasteboard(const ClipboardItem& entry) {
    platform::checkMainThread("ClipboardManager::copyToPasteboard");
    if (!entry.writeToPasteboard(m_pasteboard))
        return false;
    m_lastChangeCount = m_pasteboard.changeCount();
    moveToTop(entry.id, entry.sourceApp);
    return true;
}

bool ClipboardManager::copyToPasteboard(const QString& id) {
    const std::optional<QUuid> uuid = uuidFromString(id);
    if (!uuid)
        return false;
    const std::optional<ClipboardItem> entry = item(*uuid);
    return entry && copyToPasteboard(*entry);
}

void ClipboardManager::ignoreChanges(double seconds) {
    platform::checkMainThread("ClipboardManager::ignoreChanges");
    m_ignoreChangesUntil = later(m_clock.now(), seconds);
    m_lastChangeCount = m_pasteboard.changeCount();
    m_clock.after(seconds, this, [this] { m_lastChangeCount = m_pasteboard.changeCount(); });
}

void ClipboardManager::togglePin(const QUuid& id) {
    platform::checkMainThread("ClipboardManager::togglePin");
    if (!m_pinnedIds.remove(id))
        m_pinnedIds.insert(id);
    emit pinnedIdsChanged();
}

void ClipboardManager::togglePin(const QString& id) {
    if (const std::optional<QUuid> uuid = uuidFromString(id))
        togglePin(*uuid);
}

void ClipboardManager::remove(const QUuid& id) {
    platform::checkMainThread("ClipboardManager::remove");
    bool droppedImage = false;
    const qsizetype removed = m_items.removeIf([&](const ClipboardItem& entry) {
        if (entry.id != id)
            return false;
        droppedImage = droppedImage || entry.content.kind() == ClipboardContent::Kind::Image;
        return true;
    });
    if (removed > 0)
        emit itemsChanged();
    if (droppedImage)
        returnFreedMemoryLater();
    if (m_pinnedIds.remove(id))
        emit pinnedIdsChanged();
}

void ClipboardManager::remove(const QString& id) {
    if (const std::optional<QUuid> uuid = uuidFromString(id))
        remove(*uuid);
}

void ClipboardManager::clearAll() {
    platform::checkMainThread("ClipboardManager::clearAll");
    const bool droppedImage = holdsImage(m_items);
    m_items.clear();
    emit itemsChanged();
    m_pinnedIds.clear();
    emit pinnedIdsChanged();
    if (droppedImage)
        returnFreedMemoryLater();
}

QStringList ClipboardManager::pinnedIdStrings() const {
    QStringList ids;
    for (const QUuid& id : m_pinnedIds)
        ids.append(uuidString(id));
    ids.sort();
    return ids;
}
