#include "files/ScreenshotListModel.h"

#include "base/AgeText.h"
#include "base/Following.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>

ScreenshotListModel::ScreenshotListModel(QObject* parent) : IdentifiedRowsModel(parent) {}

ScreenshotListModel::~ScreenshotListModel() = default;

void ScreenshotListModel::setManager(ScreenshotManager* manager) {
    if (!followObject(this, m_manager, manager, [this](ScreenshotManager* next) {
            connect(next, &ScreenshotManager::itemsChanged, this, &ScreenshotListModel::sync);
            connect(next, &ScreenshotManager::imageCopied, this, &ScreenshotListModel::copied);
        }))
        return;
    sync();
    emit managerChanged();
}

void ScreenshotListModel::sync() {
    const QList<ScreenshotItem> target = m_manager ? m_manager->items() : QList<ScreenshotItem>();
    // A screenshot's item never changes; its age text is worked out once, when its tile is made.
    const auto drawnAlike = [](const ScreenshotItem& shown, const ScreenshotItem& next) {
        return shown.url == next.url && shown.size == next.size && shown.thumbnail == next.thumbnail;
    };
    // An item never changes once made: one with the same id is the one shown. So a screenshot arriving on top of
    // thousands costs a walk over their ids, no more.
    const auto unchanged = [](const ScreenshotItem& shown, const ScreenshotItem& next) { return shown.id == next.id; };
    if (syncRows(target, drawnAlike, unchanged))
        emit countChanged();
}

QVariant ScreenshotListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ScreenshotItem& entry = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return entry.id.toString(QUuid::WithoutBraces).toUpper();
    case UrlRole:
        return entry.url;
    case ThumbnailRole:
        return QVariant::fromValue(entry.thumbnail);
    case AgeTextRole:
        // Worked out when the tile is made; nothing refreshes it while the tile stays.
        return m_manager ? ageText(entry.date, m_manager->clock().now()) : QString();
    case SizeRole:
        return entry.size;
    }
    return {};
}

QHash<int, QByteArray> ScreenshotListModel::roleNames() const {
    return {{IdRole, "itemId"},
            {UrlRole, "url"},
            {ThumbnailRole, "thumbnail"},
            {AgeTextRole, "ageText"},
            {SizeRole, "sizeText"}};
}

void ScreenshotListModel::copy(const QString& id) {
    if (m_manager)
        m_manager->copyImageToPasteboard(id);
}

void ScreenshotListModel::tileClicked(const QString& id) {
    if (!m_manager)
        return;
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    m_pendingCopy = m_manager->clock().schedule(interval, false, this, [this, id] { copy(id); });
}

void ScreenshotListModel::tileDoubleClicked(const QString& id) {
    m_pendingCopy.reset();
    if (!m_manager)
        return;
    if (const auto entry = m_manager->item(QUuid(id)))
        emit openRequested(entry->url);
}

QString ScreenshotListModel::countText(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" screenshot") : QStringLiteral(" screenshots"));
}

QString ScreenshotListModel::ageText(const QDateTime& date, const QDateTime& now) {
    static const AgeWords words{
        5,
        QStringLiteral("now"),
        {QStringLiteral("%1s ago"), QStringLiteral("%1m ago"), QStringLiteral("%1h ago"), QStringLiteral("%1d ago")},
        {}};
    return ::ageText(date, now, words);
}
