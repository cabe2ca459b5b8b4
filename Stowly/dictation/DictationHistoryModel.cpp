#include "dictation/DictationHistoryModel.h"

#include "base/RecordCoding.h"

DictationHistoryModel::DictationHistoryModel(const QList<DictationItem>& items, QObject* parent)
    : QAbstractListModel(parent), m_items(items) {}

int DictationHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant DictationHistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DictationItem& item = m_items.at(index.row());
    switch (role) {
    case IdRole:
        return uuidString(item.id);
    case Qt::DisplayRole:
    case TextRole:
        return item.text;
    case TimestampRole:
        return item.date();
    case DurationRole:
        return item.duration;
    case ModelRole:
        return item.model;
    default:
        return {};
    }
}

QHash<int, QByteArray> DictationHistoryModel::roleNames() const {
    // "id" and "model" cannot name roles in QML: one is the object id, the other the delegate's own model object.
    return {{IdRole, "itemId"},
            {TextRole, "text"},
            {TimestampRole, "timestamp"},
            {DurationRole, "duration"},
            {ModelRole, "modelName"}};
}
