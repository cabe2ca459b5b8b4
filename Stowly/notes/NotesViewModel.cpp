/*
 * Turns the notes manager, the panel state, the recorder and the notification center into the Note
 * tab's properties and actions. Setting a manager builds a new search model over it and relays the
 * manager's selection and note changes as this object's signals, while the recorder's changes all
 * become recordingChanged. Focus and editor-action requests work by replacing a UUID, so a
 * repeated request still shows up as a new value. The selected-note readers give empty text or
 * false while no manager is set.
 */
#include "notes/NotesViewModel.h"

#include "base/Following.h"
#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "base/RecordCoding.h"
#include "notes/NoteDates.h"
#include "notes/NoteEditing.h"
#include "notes/NoteRecordingControls.h"
#include "notes/NotesManager.h"

#include <QVariantMap>

// The view's enums mirror the decisions' own, case for case.
static_assert(int(NotesViewModel::RecordControl::StopButton) == int(NoteRecordingControls::Control::stopButton));
static_assert(int(NotesViewModel::StatusBar::Failure) == int(NoteRecordingControls::Bar::failure));

// Each focus request replaces this id with a fresh one, so focusRequestChanged always carries a
// value the view has not seen.
NotesViewModel::NotesViewModel(QObject* parent) : QObject(parent), m_focusRequest(QUuid::createUuid()) {}

NotesViewModel::~NotesViewModel() {
    // m_center is a QPointer, so a center that is already destroyed is skipped rather than asked
    // to remove observers.
    forgetNotifications();
}

void NotesViewModel::setNotificationCenter(NotificationCenter* center) {
    if (center == m_center)
        return;
    // Tokens belong to the center that issued them, so they are removed from the old center before
    // m_center moves to the new one.
    forgetNotifications();
    m_center = center;
    if (m_center)
        observeNotifications();
    emit notificationCenterChanged();
}

void NotesViewModel::forgetNotifications() {
    if (m_center) {
        for (int token : m_observers)
            m_center->removeObserver(token);
    }
    // Cleared even when the center is gone, so stale tokens never reach a later center.
    m_observers.clear();
}

void NotesViewModel::observeNotifications() {
    NotificationCenter& center = *m_center;
    m_observers.append(
        center.addObserver(Notifications::switchToNotes, this, [this](const QVariant&) { restoreSelection(); }));
    // Both recorder notifications share one handler, which selects the note whose id the
    // notification carries.
    for (const QString& name : {Notifications::noteRecordingDidStart, Notifications::noteRecordingDidComplete})
        m_observers.append(
            center.addObserver(name, this, [this](const QVariant& object) { selectNotifiedNote(object); }));
}

void NotesViewModel::setManager(NotesManager* manager) {
    if (!followObject(this, m_manager, manager, [this](NotesManager* next) { followManager(*next); }))
        return;
    // With no manager the search model goes too, so filteredNotesModel is null and
    // filteredNotesEmpty reads true.
    if (!m_manager)
        m_search.reset();
    // A different manager changes what each of these reads, so all are announced together;
    // updatePaneNoteID emits only if the shown note's id differs.
    updatePaneNoteID();
    emit managerChanged();
    emit filteredNotesEmptyChanged();
    emit selectedIDChanged();
    emit selectedNoteChanged();
    emit recordingChanged();
}

// A search of its own over the new manager (the one over the manager before goes with it), and the manager's changes
// of the selection and of the notes.
void NotesViewModel::followManager(NotesManager& manager) {
    // Replacing the unique_ptr destroys the previous search model, and with it the connections it
    // was the sender of.
    m_search = std::make_unique<NotesSearchModel>(manager);
    // Carries the current search text over, so the list under a new manager is filtered as the
    // user left it.
    m_search->setSearchText(m_searchText);
    // The baseline for the count check, so filteredNotesEmptyChanged fires only when emptiness
    // flips: 3 rows to 2 emits nothing, 1 row to 0 emits.
    m_wasFilteredEmpty = m_search->rowCount() == 0;
    const auto countMayHaveChanged = [this] {
        const bool empty = filteredNotesEmpty();
        if (empty != m_wasFilteredEmpty) {
            m_wasFilteredEmpty = empty;
            emit filteredNotesEmptyChanged();
        }
    };
    connect(m_search.get(), &QAbstractItemModel::rowsInserted, this, countMayHaveChanged);
    connect(m_search.get(), &QAbstractItemModel::rowsRemoved, this, countMayHaveChanged);
    connect(m_search.get(), &QAbstractItemModel::modelReset, this, countMayHaveChanged);
    // A selection change alters the selected note and whether the recorder shows for it, so all
    // three are announced before the pane id is checked.
    connect(&manager, &NotesManager::selectedIDChanged, this, [this] {
        emit selectedIDChanged();
        emit selectedNoteChanged();
        emit recordingChanged();
        updatePaneNoteID();
    });
    // An edit to the text leaves paneNoteID alone unless hasSelectedNote or the selected id
    // changes with it.
    connect(&manager, &NotesManager::notesChanged, this, [this] {
        emit selectedNoteChanged();
        updatePaneNoteID();
    });
}

void NotesViewModel::setPanelState(PanelState* state) {
    if (state == m_panelState)
        return;
    m_panelState = state;
    emit panelStateChanged();
}

void NotesViewModel::setRecorder(NoteRecorder* recorder) {
    // Each new recorder is connected so that its changes reach the view as recordingChanged.
    if (!followObject(this, m_recorder, recorder, [this](NoteRecorder* next) {
            connect(next, &NoteRecorder::changed, this, &NotesViewModel::recordingChanged);
        }))
        return;
    emit recorderChanged();
    emit recordingChanged();
}

void NotesViewModel::setSearchText(const QString& text) {
    // The raw text is compared, so a change in blanks alone still emits searchTextChanged, while
    // the search model, which trims and folds, leaves its filter as it was.
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (m_search)
        m_search->setSearchText(text);
    emit searchTextChanged();
}

bool NotesViewModel::filteredNotesEmpty() const {
    // No search model means no manager, and the list counts as empty.
    return !m_search || m_search->rowCount() == 0;
}

QList<NoteDocument> NotesViewModel::filteredNotes() const {
    QList<NoteDocument> notes;
    if (!m_search)
        return notes;
    const int rows = m_search->rowCount();
    notes.reserve(rows);
    for (int row = 0; row < rows; ++row)
        notes.append(m_manager->model()->rows().at(m_search->mapToSource(m_search->index(row, 0)).row()));
    return notes;
}

std::optional<QUuid> NotesViewModel::selectedID() const {
    return m_manager ? m_manager->selectedID() : std::nullopt;
}

namespace {

QString idString(const std::optional<QUuid>& id) {
    return id ? uuidString(*id) : QString();
}

} // namespace

QString NotesViewModel::selectedIDString() const {
    return idString(selectedID());
}

void NotesViewModel::updatePaneNoteID() {
    // Blank when no note is selected or the selected id has no note, so the pane is then built for
    // none.
    const QString id = hasSelectedNote() ? selectedIDString() : QString();
    // Only a change of id emits, so typing in a note never rebuilds the pane.
    if (id == m_paneNoteID)
        return;
    m_paneNoteID = id;
    emit paneNoteIDChanged();
}

bool NotesViewModel::hasSelectedNote() const {
    return m_manager && m_manager->selectedNote().has_value();
}

QString NotesViewModel::selectedBody() const {
    const auto note = m_manager ? m_manager->selectedNote() : std::nullopt;
    return note ? note->body : QString();
}

QString NotesViewModel::selectedTitle() const {
    const auto note = m_manager ? m_manager->selectedNote() : std::nullopt;
    return note ? note->title() : QString();
}

QString NotesViewModel::selectedModifiedText() const {
    const auto note = m_manager ? m_manager->selectedNote() : std::nullopt;
    return note ? NoteDates::abbreviatedDateTime(note->modifiedDate()) : QString();
}

bool NotesViewModel::showsTranscriptToggle() const {
    const auto note = m_manager ? m_manager->selectedNote() : std::nullopt;
    return note && note->hasTranscriptVersions();
}

namespace {

bool showsRaw(const std::optional<NoteDocument>& note) {
    // A note with no recorded choice counts as showing the polished version.
    return note && note->isShowingRawTranscript.value_or(false);
}

} // namespace

// The toggle names the version a press switches to.
QString NotesViewModel::transcriptToggleText() const {
    // Showing raw offers "Polished", and otherwise "Raw".
    return showsRaw(m_manager ? m_manager->selectedNote() : std::nullopt) ? QStringLiteral("Polished")
                                                                          : QStringLiteral("Raw");
}

QString NotesViewModel::transcriptToggleTooltip() const {
    return showsRaw(m_manager ? m_manager->selectedNote() : std::nullopt)
               ? QStringLiteral("Show the formatted transcript")
               : QStringLiteral("Show the original transcript");
}

QString NotesViewModel::focusRequest() const {
    return uuidString(m_focusRequest);
}

QString NotesViewModel::editorActionID() const {
    // Blank until the first editor action is asked for.
    return m_editorActionID.isNull() ? QString() : uuidString(m_editorActionID);
}

QString NotesViewModel::editorActionMarker() const {
    // Any kind other than Checklist takes the bullet marker.
    return m_editorActionKind == EditorActionKind::Checklist ? NoteEditing::checklistMarker : NoteEditing::bulletMarker;
}

void NotesViewModel::requestEditorFocus() {
    m_focusRequest = QUuid::createUuid();
    emit focusRequestChanged();
}

void NotesViewModel::requestEditorAction(EditorActionKind kind) {
    // Id and kind change together under one signal, so the editor never reads a new id with the
    // old kind.
    m_editorActionID = QUuid::createUuid();
    m_editorActionKind = kind;
    emit editorActionChanged();
}

void NotesViewModel::restoreSelection() {
    if (!m_manager)
        return;
    // A pending quick note is chosen only if the manager still has it; an id with no note falls
    // through to the current selection.
    const auto pending = m_panelState ? m_panelState->pendingQuickNoteID() : std::nullopt;
    if (pending && m_manager->indexOf(*pending) >= 0) {
        m_manager->select(*pending);
        requestEditorFocus();
        return;
    }
    if (m_manager->selectedID()) {
        requestEditorFocus();
        return;
    }
    // With nothing selected and no notes there is nothing to focus, so no focus request is made.
    if (!m_manager->notes().isEmpty()) {
        m_manager->select(m_manager->notes().first().id);
        requestEditorFocus();
    }
}

void NotesViewModel::selectNotifiedNote(const QVariant& object) {
    // Only a QUuid object is acted on; any other object, or no manager, is ignored.
    if (!m_manager || object.metaType() != QMetaType::fromType<QUuid>())
        return;
    m_manager->select(object.value<QUuid>());
    requestEditorFocus();
}

void NotesViewModel::createNewNote() {
    if (!m_manager)
        return;
    m_manager->createNote(QString());
    requestEditorFocus();
}

void NotesViewModel::deleteSelectedNote(const QString& id) {
    const auto uuid = uuidFromString(id);
    // An id string that gives no UUID deletes nothing and leaves the focus alone.
    if (!m_manager || !uuid)
        return;
    m_manager->deleteNote(*uuid);
    requestEditorFocus();
}

void NotesViewModel::applyNoteOperation(NoteOperation operation, const QString& id) {
    if (const auto uuid = uuidFromString(id))
        applyNoteOperation(operation, *uuid);
}

void NotesViewModel::applyNoteOperation(NoteOperation operation, const QUuid& id) {
    if (!m_manager)
        return;
    switch (operation) {
    case NoteOperation::Select:
        m_manager->select(id);
        break;
    case NoteOperation::ToggleTranscriptVersion:
        m_manager->toggleTranscriptVersion(id);
        break;
    }
    // Either operation ends with a focus request.
    requestEditorFocus();
}

void NotesViewModel::updateBody(const QString& text, const QString& id) {
    if (const auto uuid = uuidFromString(id); m_manager && uuid)
        m_manager->updateBody(text, *uuid);
}

void NotesViewModel::noteBeganEditing(const QString& id) {
    // Passes the edited note's id to the panel state, whose pendingQuickNoteID restoreSelection
    // prefers over the selection.
    if (const auto uuid = uuidFromString(id); m_panelState && uuid)
        m_panelState->clearPendingQuickNote(*uuid);
}

bool NotesViewModel::showsRecorder(const QUuid& id) const {
    if (!m_recorder)
        return false;
    // A recorder with a target note shows only on that note; with no target it shows on any note
    // while its status is not idle.
    const auto target = m_recorder->targetNoteID();
    if (target)
        return *target == id;
    return m_recorder->status() != NoteRecorder::Status::idle;
}

bool NotesViewModel::showsRecorderForSelected() const {
    const auto id = selectedID();
    return id && showsRecorder(*id);
}

NotesViewModel::RecordControl NotesViewModel::recordControl() const {
    // With no recorder, nullopt is passed, and the control for that case is decided by
    // NoteRecordingControls.
    const auto status = m_recorder ? std::optional(m_recorder->status()) : std::nullopt;
    return RecordControl(NoteRecordingControls::control(status));
}

NotesViewModel::StatusBar NotesViewModel::statusBar() const {
    if (!m_recorder)
        return StatusBar::None;
    // No recorder means no status bar; otherwise the bar follows the recorder's status.
    return StatusBar(NoteRecordingControls::bar(m_recorder->status()));
}

QVariantList NotesViewModel::recordMenuItems() {
    QVariantList items;
    // One map per kind, in the order kindLabels gives them; the int kind is what startRecording
    // matches.
    for (const auto& label : NoteRecordingControls::kindLabels())
        items.append(QVariantMap{{QStringLiteral("kind"), int(label.kind)},
                                 {QStringLiteral("title"), label.title},
                                 {QStringLiteral("symbol"), label.symbol},
                                 {QStringLiteral("caption"), label.caption}});
    return items;
}

QString NotesViewModel::recordingTitle() const {
    return NoteRecordingControls::recordingTitle(m_recorder ? m_recorder->kind() : std::nullopt);
}

QString NotesViewModel::elapsedText() const {
    return m_recorder ? m_recorder->elapsedText() : QString();
}

QString NotesViewModel::liveTranscriptText() const {
    return NoteRecordingControls::liveTranscriptText(m_recorder ? m_recorder->liveTranscript() : QString());
}

bool NotesViewModel::isListening() const {
    // With no recorder, or no words heard yet, the view reads as listening.
    return !m_recorder || m_recorder->liveTranscript().isEmpty();
}

bool NotesViewModel::showsConsentLine() const {
    return m_recorder && NoteRecordingControls::showsConsentLine(m_recorder->kind());
}

QString NotesViewModel::notice() const {
    // An absent notice reads as empty text.
    return m_recorder ? m_recorder->notice().value_or(QString()) : QString();
}

QString NotesViewModel::failureMessage() const {
    return m_recorder ? m_recorder->failureMessage() : QString();
}

void NotesViewModel::startRecording(int kind) {
    if (!m_recorder)
        return;
    // The number from the menu is matched against each kind label; a number with no match starts
    // nothing.
    for (const auto& label : NoteRecordingControls::kindLabels())
        if (int(label.kind) == kind)
            m_recorder->start(label.kind);
}

void NotesViewModel::performRecorderAction(RecorderAction action) {
    if (!m_recorder)
        return;
    switch (action) {
    case RecorderAction::Stop:
        m_recorder->stop();
        break;
    case RecorderAction::DismissFailure:
        m_recorder->dismissFailure();
        break;
    }
}
