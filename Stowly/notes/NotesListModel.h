#pragma once

#include "notes/NoteDocument.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The notes store's list as rows for the views. The store tells it of each insertion, removal and change.
class NotesListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The notes store owns its list.")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        BodyRole,
        TitleRole,
        PreviewRole,
        ModifiedAtRole,
        IsShowingRawTranscriptRole,
        HasTranscriptVersionsRole,
        // The time of the last change in the locale's short form, without the date.
        ModifiedTimeTextRole,
    };

    explicit NotesListModel(const QList<NoteDocument>& notes, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class NotesManager;
    const QList<NoteDocument>& m_notes;
};
