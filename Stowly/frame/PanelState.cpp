#include "frame/PanelState.h"

#include "frame/RecordCoding.h"
#include "platform/Clock.h"
#include "platform/Services.h"

#include <QQmlEngine>

PanelState::PanelState(platform::Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

PanelState& PanelState::shared() {
    static PanelState* instance = [] {
        auto* s = new PanelState(*platform::Services::installed().clock);
        QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
        return s;
    }();
    return *instance;
}

void PanelState::setRequestedTab(std::optional<StowlyTab::Tab> tab) {
    m_requestedTab = tab;
    emit requestedTabChanged();
}

std::optional<StowlyTab::Tab> PanelState::takeRequestedTab() {
    const auto tab = m_requestedTab;
    if (tab)
        setRequestedTab(std::nullopt);
    return tab;
}

void PanelState::setRequestedTabValue(int value) {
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
    m_clock.after(0.8, this, [this] { setCopyFlashVisible(false); });
}
