#include "dictation/DictationViewModel.h"

#include "base/Following.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"

DictationViewModel::DictationViewModel(QObject* parent) : QObject(parent) {}

void DictationViewModel::setManager(DictationManager* manager) {
    if (!followObject(this, m_manager, manager, [this](DictationManager* next) {
            // Any change of an observed field redraws the whole tab, the trust-dependent parts included.
            for (auto signal :
                 {&DictationManager::statusChanged, &DictationManager::itemsChanged,
                  &DictationManager::isModelReadyChanged, &DictationManager::autoPasteChanged,
                  &DictationManager::restoreClipboardChanged, &DictationManager::smartVoiceEnabledChanged})
                connect(next, signal, this, &DictationViewModel::stateChanged);
            connect(next, &DictationManager::audioLevelChanged, this, &DictationViewModel::audioLevelChanged);
        }))
        return;
    emit managerChanged();
    emit stateChanged();
    emit audioLevelChanged();
}

void DictationViewModel::setPanelState(PanelState* state) {
    if (state == m_panelState)
        return;
    m_panelState = state;
    emit panelStateChanged();
}

void DictationViewModel::setTalkKeyLabel(const QString& label) {
    if (label == m_talkKeyLabel)
        return;
    m_talkKeyLabel = label;
    emit talkKeyLabelChanged();
    emit stateChanged();
}

DictationStatus::Kind DictationViewModel::status() const {
    return m_manager ? m_manager->status() : DictationStatus::idle;
}

bool DictationViewModel::isTrusted() const {
    return m_manager && m_manager->accessibilityTrust().isProcessTrusted();
}

QString DictationViewModel::statusText() const {
    return DictationPresentation::statusText(status(), m_manager ? m_manager->errorMessage() : QString());
}

DictationPresentation::Tint DictationViewModel::statusTint() const {
    return DictationPresentation::statusTint(status());
}

bool DictationViewModel::isBusy() const {
    return DictationPresentation::isBusy(status());
}

bool DictationViewModel::isRecording() const {
    return status() == DictationStatus::recording;
}

DictationPresentation::RecordFace DictationViewModel::recordFace() const {
    return DictationPresentation::recordFace(status());
}

QString DictationViewModel::recordTooltip() const {
    return DictationPresentation::recordTooltip(status());
}

QString DictationViewModel::hintText() const {
    return DictationPresentation::hintText(status(), m_manager && m_manager->autoPaste(), m_talkKeyLabel);
}

DictationPresentation::AccessibilityElement DictationViewModel::accessibilityElement() const {
    if (!m_manager)
        return DictationPresentation::AccessibilityElement::Hint;
    return DictationPresentation::accessibilityElement(isTrusted(), m_manager->autoPaste());
}

QString DictationViewModel::subtitle() const {
    return DictationPresentation::subtitle(m_manager && m_manager->smartVoiceEnabled());
}

bool DictationViewModel::isModelReady() const {
    return m_manager && m_manager->isModelReady();
}

QString DictationViewModel::modelBadgeText() const {
    return DictationPresentation::modelBadgeText(isModelReady());
}

bool DictationViewModel::showsHistory() const {
    return DictationPresentation::showsHistory(historyCount());
}

int DictationViewModel::historyCount() const {
    return m_manager ? m_manager->itemCount() : 0;
}

QString DictationViewModel::emptyStateHint() const {
    return DictationPresentation::emptyStateHint(m_talkKeyLabel);
}

float DictationViewModel::audioLevel() const {
    return m_manager ? m_manager->audioLevel() : 0.0f;
}

void DictationViewModel::appear() {
    if (m_manager)
        m_manager->prepareModelIfNeeded();
}

void DictationViewModel::toggleRecording() {
    if (!m_manager)
        return;
    switch (DictationPresentation::toggleAction(m_manager->status())) {
    case DictationPresentation::ToggleAction::EndDictation:
        m_manager->endDictation();
        break;
    case DictationPresentation::ToggleAction::BeginDictation:
        m_manager->beginDictation();
        break;
    case DictationPresentation::ToggleAction::Nothing:
        break;
    }
}

bool DictationViewModel::menuOffersAccessibility() const {
    return m_manager && !isTrusted();
}

void DictationViewModel::requestAccessibility() {
    // The answer is not used: a change of trust shows at the next redraw.
    if (m_manager)
        m_manager->accessibilityTrust().requestTrustWithPrompt();
}

void DictationViewModel::copyAction(const QString& id) {
    if (!m_manager)
        return;
    m_manager->copyItem(id);
    if (m_panelState)
        m_panelState->flashCopy();
}

void DictationViewModel::removeAction(const QString& id) {
    if (m_manager)
        m_manager->removeItem(id);
}

void DictationViewModel::clearHistory() {
    if (m_manager)
        m_manager->clearHistory();
}

QDateTime DictationViewModel::drawnAt() const {
    return m_manager ? m_manager->clock().now() : QDateTime();
}
