#include "files/ShelfFileListModel.h"

#include "frame/RecordCoding.h"

#include <QLocale>
#include <QSet>

#include <array>

namespace {

// What a tile shows of a file; the timestamp only orders the list.
bool drawnAlike(const ShelfFile& a, const ShelfFile& b) {
    return a.url == b.url && a.name == b.name && a.size == b.size && a.icon == b.icon;
}

} // namespace

ShelfFileListModel::ShelfFileListModel(QObject* parent) : QAbstractListModel(parent) {}

void ShelfFileListModel::setFiles(const QList<ShelfFile>& target) {
    const qsizetype oldCount = m_rows.size();
    QSet<QUuid> targetIds;
    targetIds.reserve(target.size());
    for (const ShelfFile& file : target)
        targetIds.insert(file.id);

    // Rows whose file left the list go first, in runs, from the bottom up.
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (targetIds.contains(m_rows[end - 1].id)) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && !targetIds.contains(m_rows[begin - 1].id))
            --begin;
        beginRemoveRows({}, int(begin), int(end - 1));
        m_rows.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }

    // Then each position takes its file: moved up from further down, or inserted together with the new files
    // that follow it.
    QSet<QUuid> shownIds;
    shownIds.reserve(m_rows.size());
    for (const ShelfFile& file : m_rows)
        shownIds.insert(file.id);
    for (qsizetype i = 0; i < target.size(); ++i) {
        const QUuid& id = target[i].id;
        if (i < m_rows.size() && m_rows[i].id == id)
            continue;
        if (shownIds.contains(id)) {
            qsizetype from = i + 1;
            while (from < m_rows.size() && m_rows[from].id != id)
                ++from;
            // Ids are unique in a list; one given twice is shown twice rather than lost.
            if (from < m_rows.size()) {
                beginMoveRows({}, int(from), int(from), {}, int(i));
                m_rows.move(from, i);
                endMoveRows();
                continue;
            }
        }
        qsizetype last = i;
        while (last + 1 < target.size() && !shownIds.contains(target[last + 1].id))
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k) {
            m_rows.insert(k, target[k]);
            shownIds.insert(target[k].id);
        }
        endInsertRows();
        i = last;
    }

    // Files that stayed but were read again (a download still being written) change in place.
    for (qsizetype i = 0; i < target.size(); ++i) {
        const bool changed = !drawnAlike(m_rows[i], target[i]);
        m_rows[i] = target[i];
        if (changed)
            emit dataChanged(index(int(i)), index(int(i)));
    }
    if (m_rows.size() != oldCount)
        emit countChanged();
}

const ShelfFile* ShelfFileListModel::file(const QUuid& id) const {
    for (const ShelfFile& file : m_rows) {
        if (file.id == id)
            return &file;
    }
    return nullptr;
}

int ShelfFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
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
        return sizeText(file.size);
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
