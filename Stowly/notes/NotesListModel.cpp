#include "notes/NotesListModel.h"

#include "frame/RecordCoding.h"
#include "notes/NoteDates.h"

NotesListModel::NotesListModel(const QList<NoteDocument>& notes, QObject* parent)
    : QAbstractListModel(parent), m_notes(notes) {}

int NotesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_notes.size());
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NoteDocument& note = m_notes.at(index.row());
    switch (role) {
    case IdRole:
        return uuidString(note.id);
    case BodyRole:
        return note.body;
    case Qt::DisplayRole:
    case TitleRole:
        return note.title();
    case PreviewRole:
        return note.preview();
    case ModifiedAtRole:
        return note.modifiedDate();
    case IsShowingRawTranscriptRole:
        return note.isShowingRawTranscript.value_or(false);
    case HasTranscriptVersionsRole:
        return note.hasTranscriptVersions();
    case ModifiedTimeTextRole:
        return NoteDates::shortTime(note.modifiedDate());
    default:
        return {};
    }
}

QHash<int, QByteArray> NotesListModel::roleNames() const {
    return {
        {IdRole, "id"},
        {BodyRole, "body"},
        {TitleRole, "title"},
        {PreviewRole, "preview"},
        {ModifiedAtRole, "modifiedAt"},
        {IsShowingRawTranscriptRole, "isShowingRawTranscript"},
        {HasTranscriptVersionsRole, "hasTranscriptVersions"},
        {ModifiedTimeTextRole, "modifiedTimeText"},
    };
}
