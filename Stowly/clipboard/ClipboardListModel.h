#pragma once

#include "clipboard/ClipboardItem.h"
#include "base/IdentifiedRowsModel.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "clipboard/ClipboardManager.h"

// The Clip tab's list: the entries that match the manager's search query, pinned ones first, each group in
// history order. Follows the manager with row-level inserts, removals and moves, so a row keeps its identity
// when its entry moves.
class ClipboardListModel : public IdentifiedRowsModel<ClipboardItem> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ClipboardManager* manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        PreviewRole,
        SourceAppRole,
        AgeTextRole,
        PinnedRole,
        SymbolRole,
        ThumbnailRole,
        // Whether the row shows a thumbnail instead of its text.
        IsImageRole,
    };
    Q_ENUM(Role)

    explicit ClipboardListModel(QObject* parent = nullptr);

    ClipboardManager* manager() const { return m_manager; }
    void setManager(ClipboardManager* manager);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ClipboardItem>& displayedItems() const { return m_rows; }
    // Redraws every row's age text, as a redraw of the list does.
    Q_INVOKABLE void refreshAges();

    // The entries shown for a query: those that match it, pinned first, each group in the given order.
    static QList<ClipboardItem> displayedItems(const QList<ClipboardItem>& items, const QSet<QUuid>& pinnedIds,
                                               const QString& query);
    // "now" below 5 s (and for a time in the future), then whole seconds, minutes or hours: "42s", "7m", "49h".
    static QString shortAgeText(const QDateTime& timestamp, const QDateTime& now);
    // The row's kind symbol: "pin.fill" for a pinned entry, else one per kind of content.
    static QString kindSymbol(ClipboardContent::Kind kind, bool pinned);
    // Thumbnails are drawn from images this many pixels high, enough for a 48-point preview on a 2x screen: the
    // one each image entry makes when it is captured.
    static constexpr int thumbnailPixelHeight = ClipboardContent::thumbnailPixelHeight;

signals:
    void managerChanged();
    void countChanged();

private:
    void sync();
    int rowCountProperty() const { return int(m_rows.size()); }

    QPointer<ClipboardManager> m_manager;
    QSet<QUuid> m_pinned;
};
