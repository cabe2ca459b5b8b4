/*
 * Keeps a QML list in step with a ClipboardManager. Any change to the manager's items, pinned set
 * or search query runs sync. sync rebuilds the filtered, pinned-first list and hands it to the
 * base model's syncRows, which updates the rows in place. data answers each role from the stored
 * entries and from the pinned set copied at the last sync. Age text is worked out at read time
 * from the manager's clock, so refreshAges only announces it again.
 */
#include "clipboard/ClipboardListModel.h"

#include "clipboard/ClipboardManager.h"
#include "base/AgeText.h"
#include "base/Following.h"
#include "base/RecordCoding.h"
#include "platform/Clock.h"

#include <QImage>

#include <utility>

ClipboardListModel::ClipboardListModel(QObject* parent) : IdentifiedRowsModel(parent) {}

void ClipboardListModel::setManager(ClipboardManager* manager) {
    if (!followObject(this, m_manager, manager, [this](ClipboardManager* next) {
            // All three signals lead to the same full sync, and they are connected to the newly
            // followed manager through this callback.
            connect(next, &ClipboardManager::itemsChanged, this, &ClipboardListModel::sync);
            connect(next, &ClipboardManager::pinnedIdsChanged, this, &ClipboardListModel::sync);
            connect(next, &ClipboardManager::searchQueryChanged, this, &ClipboardListModel::sync);
        }))
        return;
    // sync also handles a null manager: the target list is then empty and every row is removed.
    sync();
    emit managerChanged();
}

// A stable split: for entries A, B, C in that order, where all match and only C is pinned, the
// result is C, A, B.
QList<ClipboardItem> ClipboardListModel::displayedItems(const QList<ClipboardItem>& items, const QSet<QUuid>& pinnedIds,
                                                        const QString& query) {
    QList<ClipboardItem> pinned;
    QList<ClipboardItem> unpinned;
    for (const ClipboardItem& entry : items) {
        if (!entry.matches(query))
            continue;
        (pinnedIds.contains(entry.id) ? pinned : unpinned).append(entry);
    }
    return pinned + unpinned;
}

void ClipboardListModel::sync() {
    const QList<ClipboardItem> target =
        m_manager ? displayedItems(m_manager->items(), m_manager->pinnedIds(), m_manager->searchQuery())
                  : QList<ClipboardItem>();
    // Entries that stayed but were renewed (time, source) or pinned or unpinned change in place.
    const QSet<QUuid> oldPinned = std::exchange(m_pinned, m_manager ? m_manager->pinnedIds() : QSet<QUuid>());
    // A kept row counts as unchanged only when its entry is equal and its pin state is the same. A
    // pin toggle alone therefore refreshes that row's isPinned and symbol roles.
    const bool resized = syncRows(target, [&](const ClipboardItem& shown, const ClipboardItem& next) {
        return shown == next && oldPinned.contains(next.id) == m_pinned.contains(next.id);
    });
    if (resized)
        emit countChanged();
    // Ages are announced again on every sync, because they depend on the clock at read time.
    refreshAges();
}

void ClipboardListModel::refreshAges() {
    // An empty list is skipped, since index(-1) would give an invalid range.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size() - 1)), {AgeTextRole});
}

QVariant ClipboardListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ClipboardItem& entry = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return uuidString(entry.id);
    case KindRole:
        return int(entry.content.kind());
    case Qt::DisplayRole:
    case PreviewRole:
        return entry.preview();
    case SourceAppRole:
        return entry.sourceApp ? *entry.sourceApp : QString();
    case AgeTextRole:
        // Without a manager there is no clock to measure from, so the age is blank.
        return m_manager ? shortAgeText(entry.timestamp, m_manager->clock().now()) : QString();
    case PinnedRole:
        return m_pinned.contains(entry.id);
    case SymbolRole:
        // A pinned entry shows the pin symbol whatever its kind.
        return kindSymbol(entry.content.kind(), m_pinned.contains(entry.id));
    case IsImageRole:
        return entry.content.kind() == ClipboardContent::Kind::Image;
    case ThumbnailRole:
        // A null image for the other kinds, so that a view can always assign it.
        return QVariant::fromValue(entry.content.thumbnail(thumbnailPixelHeight));
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipboardListModel::roleNames() const {
    return {
        {IdRole, "itemId"},           {KindRole, "kind"},           {PreviewRole, "preview"},
        {SourceAppRole, "sourceApp"}, {AgeTextRole, "ageText"},     {PinnedRole, "isPinned"},
        {SymbolRole, "symbol"},       {ThumbnailRole, "thumbnail"}, {IsImageRole, "isImage"},
    };
}

QString ClipboardListModel::shortAgeText(const QDateTime& timestamp, const QDateTime& now) {
    static const AgeWords words{
        5, QStringLiteral("now"), {QStringLiteral("%1s"), QStringLiteral("%1m"), QStringLiteral("%1h")}, {}};
    return ageText(timestamp, now, words);
}

QString ClipboardListModel::kindSymbol(ClipboardContent::Kind kind, bool pinned) {
    if (pinned)
        return QStringLiteral("pin.fill");
    switch (kind) {
    case ClipboardContent::Kind::Text:
        return QStringLiteral("doc.text");
    case ClipboardContent::Kind::Image:
        return QStringLiteral("photo");
    case ClipboardContent::Kind::FileURL:
        return QStringLiteral("doc");
    case ClipboardContent::Kind::RTF:
        return QStringLiteral("doc.richtext");
    }
    // Reached only for a kind value that matches none of the cases above.
    return QString();
}
