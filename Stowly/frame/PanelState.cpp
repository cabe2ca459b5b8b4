/*
 * Holds the panel's observable state: a tab requested for the next showing, the Copied toast, and
 * the quick note that typed text is gathered into. Each setter emits its signal even when the
 * value is unchanged. A quick note is created once and then appended to, as long as its ID is
 * pending and the note still exists.
 */
#include "frame/PanelState.h"

#include "frame/RecordCoding.h"
#include "notes/NotesManager.h"
#include "platform/Clock.h"

PanelState::PanelState(platform::Clock& clock, NotesManager& notes, QObject* parent)
    : QObject(parent), m_clock(clock), m_notes(notes) {}

void PanelState::setRequestedTab(std::optional<StowlyTab::Tab> tab) {
    m_requestedTab = tab;
    emit requestedTabChanged();
}

std::optional<StowlyTab::Tab> PanelState::takeRequestedTab() {
    const auto tab = m_requestedTab;
    // Only a held request is cleared, so taking nothing emits no signal.
    if (tab)
        setRequestedTab(std::nullopt);
    return tab;
}

void PanelState::setRequestedTabValue(int value) {
    // Out-of-range values clear the request rather than being cast.
    if (value >= StowlyTab::clipboard && value <= StowlyTab::screenshots)
        setRequestedTab(StowlyTab::Tab(value));
    else
        setRequestedTab(std::nullopt);
}

void PanelState::setPendingQuickNoteID(std::optional<QUuid> id) {
    m_pendingQuickNoteID = id;
    emit pendingQuickNoteIDChanged();
}

QString PanelState::pendingQuickNoteIDString() const {
    return m_pendingQuickNoteID ? uuidString(*m_pendingQuickNoteID) : QString();
}

void PanelState::setCopyFlashVisible(bool visible) {
    m_copyFlashVisible = visible;
    emit copyFlashVisibleChanged();
}

void PanelState::flashCopy() {
    setCopyFlashVisible(true);
    // Nothing here cancels an earlier timer, so a second flash within 0.8 seconds is hidden by the
    // first flash's timer.
    m_clock.after(0.8, this, [this] { setCopyFlashVisible(false); });
}

QUuid PanelState::quickNote(const QString& characters) {
    NotesManager& store = m_notes;
    // If the pending note was deleted, this falls through and creates a new note, which becomes
    // the pending one.
    if (m_pendingQuickNoteID && store.indexOf(*m_pendingQuickNoteID) >= 0) {
        appendToQuickNote(characters, *m_pendingQuickNoteID);
        return *m_pendingQuickNoteID;
    }
    const QUuid id = store.createNote(QStringLiteral("\u2022 ") + characters);
    setPendingQuickNoteID(id);
    return id;
}

void PanelState::appendToQuickNote(const QString& characters, const QUuid& id) {
    NotesManager& store = m_notes;
    const qsizetype index = store.indexOf(id);
    // An ID no longer in the store is ignored, leaving the note list and the selection as they
    // were.
    if (index < 0)
        return;
    NoteDocument note = store.notes().at(index);
    note.body += characters;
    note.modifiedAt = referenceSeconds(m_clock.now());
    store.setNote(index, note);
    store.setSelectedID(id);
}

void PanelState::clearPendingQuickNote(const QUuid& id) {
    // Clears only when the given ID is the pending one, so clearing a different note leaves the
    // pending note alone.
    if (m_pendingQuickNoteID == id)
        setPendingQuickNoteID(std::nullopt);
}
