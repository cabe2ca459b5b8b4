#include "files/ShelfFileListModel.h"

#include "base/RecordCoding.h"

#include <QLocale>

#include <array>

namespace {

// What a tile shows of a file; the timestamp only orders the list.
bool drawnAlike(const ShelfFile& a, const ShelfFile& b) {
    return a.detailsPending == b.detailsPending && a.size == b.size && a.icon == b.icon && a.name == b.name &&
           a.url == b.url;
}

} // namespace

ShelfFileListModel::ShelfFileListModel(QObject* parent) : IdentifiedRowsModel(parent) {}

void ShelfFileListModel::setFiles(const QList<ShelfFile>& target) {
    // A file that stayed but was read again (a download still being written) is redrawn in place.
    if (syncRows(target, drawnAlike))
        emit countChanged();
}

const ShelfFile* ShelfFileListModel::file(const QUuid& id) const {
    for (const ShelfFile& file : m_rows) {
        if (file.id == id)
            return &file;
    }
    return nullptr;
}

QVariant ShelfFileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShelfFile& file = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return uuidString(file.id);
    case UrlRole:
        return file.url;
    case Qt::DisplayRole:
    case NameRole:
        return file.name;
    case IconRole:
        return file.icon;
    case SizeTextRole:
        // Not "0 bytes" for a file whose size is still to be read.
        return file.detailsPending ? QString() : sizeText(file.size);
    default:
        return {};
    }
}

QHash<int, QByteArray> ShelfFileListModel::roleNames() const {
    return {{IdRole, "fileId"}, {UrlRole, "url"}, {NameRole, "name"}, {IconRole, "icon"}, {SizeTextRole, "sizeText"}};
}

QString ShelfFileListModel::sizeText(qint64 bytes) {
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    static const std::array<const char*, 6> units = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    // A value that rounds up to 1000 is written in the next unit: "1.0 MB", not "1000.0 kB".
    while (unit + 1 < units.size() && value >= 999.95) {
        value /= 1000.0;
        ++unit;
    }
    return QLocale().toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
