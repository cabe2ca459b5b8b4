#include "notes/NotesListModel.h"

#include "base/RecordCoding.h"
#include "notes/NoteDates.h"

namespace {

// A string kept from the store's list is the list's own until that note changes: telling them apart by their data
// keeps a change of one note from comparing every body.
bool sameData(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

bool sameData(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a.has_value() == b.has_value() && (!a || sameData(*a, *b));
}

bool sameText(const QString& a, const QString& b) {
    return sameData(a, b) || a == b;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// The note the row holds, not changed since: its texts are still the list's own.
bool unchanged(const NoteDocument& shown, const NoteDocument& next) {
    return shown.modifiedAt == next.modifiedAt && shown.createdAt == next.createdAt &&
           shown.isShowingRawTranscript == next.isShowingRawTranscript && sameData(shown.body, next.body) &&
           sameData(shown.rawTranscript, next.rawTranscript) &&
           sameData(shown.polishedTranscript, next.polishedTranscript);
}

// What a row shows of a note: its body (title and preview), its times and which transcript it shows.
bool drawnAlike(const NoteDocument& shown, const NoteDocument& next) {
    return shown.modifiedAt == next.modifiedAt && shown.isShowingRawTranscript == next.isShowingRawTranscript &&
           sameText(shown.body, next.body) && sameText(shown.rawTranscript, next.rawTranscript) &&
           sameText(shown.polishedTranscript, next.polishedTranscript);
}

} // namespace

NotesListModel::NotesListModel(const QList<NoteDocument>& notes, QObject* parent)
    : IdentifiedRowsModel(parent), m_notes(notes) {}

void NotesListModel::sync() {
    syncRows(m_notes, drawnAlike, unchanged);
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NoteDocument& note = m_rows.at(index.row());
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
