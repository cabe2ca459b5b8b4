#pragma once

#include "dictation/DictationItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The dictation history as rows for the Voice tab, newest first. The history tells it of every change.
class DictationHistoryModel : public QAbstractListModel {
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

    explicit DictationHistoryModel(const QList<DictationItem>& items, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class DictationHistory;
    const QList<DictationItem>& m_items;
};
