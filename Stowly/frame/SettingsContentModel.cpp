/*
 * Backs the settings window: the clipboard-size stepper, the push-to-talk label, the Accessibility
 * button and the forwarding of notch-setting changes. canStepUp, canStepDown and
 * stepClipboardItems all go through steppedValue. A stepper button is therefore enabled exactly
 * when clicking it would store a new value.
 */
#include "frame/SettingsContentModel.h"

#include "base/SettingsManager.h"
#include "platform/AccessibilityTrust.h"

#include <algorithm>

SettingsContentModel::SettingsContentModel(SettingsManager& settings, platform::AccessibilityTrust& trust,
                                           const QString& talkKeyLabel, std::function<void(bool)> onShowNotchChanged,
                                           QObject* parent)
    : QObject(parent), m_settings(settings), m_trust(trust),
      m_pushToTalkText(QStringLiteral("Hold %1").arg(talkKeyLabel)),
      m_showsAccessibilityButton(!trust.isProcessTrusted()) {
    // One signal drives the label and both stepper flags.
    connect(&m_settings, &SettingsManager::maxClipboardItemsChanged, this,
            &SettingsContentModel::clipboardItemsChanged);
    // The settings announce real changes only, so showing the window, or storing the same value again, reports
    // nothing. The setting is already stored when this runs.
    if (onShowNotchChanged) {
        connect(&m_settings, &SettingsManager::showNotchChanged, this,
                [this, report = std::move(onShowNotchChanged)] { report(m_settings.showNotch()); });
    }
}

std::optional<qint64> SettingsContentModel::steppedValue(qint64 value, int direction) {
    if (direction > 0) {
        if (value >= maximumClipboardItems)
            return std::nullopt;
        // For example, 495 steps up to min(505, 500) = 500, while 500 gives none. Stepping down
        // from 15 gives max(5, 10) = 10.
        return std::min(value + clipboardItemsStep, maximumClipboardItems);
    }
    if (direction < 0) {
        if (value <= minimumClipboardItems)
            return std::nullopt;
        return std::max(value - clipboardItemsStep, minimumClipboardItems);
    }
    // A direction of zero steps nowhere, so stepClipboardItems(0) stores nothing.
    return std::nullopt;
}

QString SettingsContentModel::clipboardItemsText() const {
    return QStringLiteral("Clipboard items: %1").arg(m_settings.maxClipboardItems());
}

bool SettingsContentModel::canStepUp() const {
    return steppedValue(m_settings.maxClipboardItems(), 1).has_value();
}

bool SettingsContentModel::canStepDown() const {
    return steppedValue(m_settings.maxClipboardItems(), -1).has_value();
}

void SettingsContentModel::stepClipboardItems(int direction) {
    if (const auto value = steppedValue(m_settings.maxClipboardItems(), direction))
        m_settings.setMaxClipboardItems(*value);
}

void SettingsContentModel::requestAccessibilityAccess() {
    m_trust.requestTrustWithPrompt();
}
