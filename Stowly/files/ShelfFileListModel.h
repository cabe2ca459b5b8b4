#pragma once

#include "files/ShelfFile.h"
#include "base/IdentifiedRowsModel.h"

#include <QtQml/qqmlregistration.h>

// The tiles of the Shelf tab's grid: one list of files, shelf or Downloads, in its order. A new list is taken
// with row-level removals, moves and insertions, so a tile keeps its identity (its id) when its file moves, and a
// file whose name, size or icon changed is redrawn in place.
class ShelfFileListModel : public IdentifiedRowsModel<ShelfFile> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Shelf tab's view-model")
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        UrlRole,
        NameRole,
        IconRole,
        SizeTextRole,
    };
    Q_ENUM(Role)

    explicit ShelfFileListModel(QObject* parent = nullptr);

    void setFiles(const QList<ShelfFile>& files);
    const QList<ShelfFile>& files() const { return m_rows; }
    // The row's file, if the id is shown.
    const ShelfFile* file(const QUuid& id) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A file's size as the desktop's file managers write it, in decimal units: "0 bytes", "1 byte", "999 bytes",
    // "1.0 kB", "2.5 MB", "4.7 GB".
    static QString sizeText(qint64 bytes);

signals:
    void countChanged();

private:
    int rowCountProperty() const { return int(m_rows.size()); }
};
