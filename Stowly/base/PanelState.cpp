/*
 * Holds requests shared by the panel's windows, each setter emitting its change signal even when
 * the value is the same. Typed characters go to the QuickNoteTarget, reusing the pending note
 * while it still exists. The clock schedules the copy toast's hide and stamps appended text.
 */
#include "base/PanelState.h"

#include "base/QuickNoteTarget.h"
#include "base/RecordCoding.h"
#include "platform/Clock.h"

PanelState::PanelState(platform::Clock& clock, QuickNoteTarget& notes, QObject* parent)
    : QObject(parent), m_clock(clock), m_notes(notes) {}

void PanelState::setRequestedTab(std::optional<StowlyTab::Tab> tab) {
    m_requestedTab = tab;
    emit requestedTabChanged();
}

std::optional<StowlyTab::Tab> PanelState::takeRequestedTab() {
    const auto tab = m_requestedTab;
    // Clears only when something is set, so taking with no request emits nothing.
    if (tab)
        setRequestedTab(std::nullopt);
    return tab;
}

void PanelState::setRequestedTabValue(int value) {
    // Any value outside clipboard through screenshots, including -1 from QML, clears the request.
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
    // Flashing again 0.5 s later leaves the toast up only 0.3 s more, since the first call's hide
    // still fires.
    m_clock.after(0.8, this, [this] { setCopyFlashVisible(false); });
}

QUuid PanelState::quickNote(const QString& characters) {
    // A pending id whose note no longer exists falls through and starts a fresh note.
    if (m_pendingQuickNoteID && m_notes.hasNote(*m_pendingQuickNoteID)) {
        appendToQuickNote(characters, *m_pendingQuickNoteID);
        return *m_pendingQuickNoteID;
    }
    const QUuid id = m_notes.createNote(QStringLiteral("\u2022 ") + characters);
    setPendingQuickNoteID(id);
    return id;
}

void PanelState::appendToQuickNote(const QString& characters, const QUuid& id) {
    m_notes.appendToNote(id, characters, referenceSeconds(m_clock.now()));
}

void PanelState::clearPendingQuickNote(const QUuid& id) {
    if (m_pendingQuickNoteID == id)
        setPendingQuickNoteID(std::nullopt);
}
