#pragma once

#include "base/IdentifiedRowsModel.h"
#include "dictation/DictationItem.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The dictation history as rows for the Voice tab, newest first. The history hands it each new version of its list.
class DictationHistoryModel : public IdentifiedRowsModel<DictationItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dictation controller owns its history.")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        TimestampRole,
        DurationRole,
        ModelRole,
    };

    explicit DictationHistoryModel(QObject* parent = nullptr);

    void setItems(const QList<DictationItem>& items);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
