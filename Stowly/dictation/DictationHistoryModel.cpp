#include "dictation/DictationHistoryModel.h"

#include "base/RecordCoding.h"

DictationHistoryModel::DictationHistoryModel(QObject* parent) : IdentifiedRowsModel(parent) {}

void DictationHistoryModel::setItems(const QList<DictationItem>& items) {
    // An entry never changes once made: what stays is drawn as it was.
    syncRows(items, [](const DictationItem& shown, const DictationItem& next) { return shown == next; });
}

QVariant DictationHistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DictationItem& item = m_rows.at(index.row());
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
