#pragma once

#include "base/IdentifiedRowsModel.h"
#include "notes/NoteDocument.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The notes store's list as rows for the views: each change of the list is taken as row-level insertions, removals,
// moves and changes, so the list's delegates and selection stay through edits.
class NotesListModel : public IdentifiedRowsModel<NoteDocument> {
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

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to the store's list as it is now.
    void sync();

private:
    const QList<NoteDocument>& m_notes;
};
