/*
 * Holds the two panel settings in fields backed by the user defaults. The constructor seeds
 * missing keys and then loads both, and each setter writes through before signalling.
 */
#include "base/SettingsManager.h"

#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QQmlEngine>

SettingsManager::SettingsManager(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    // Missing keys are seeded before the reads below, so a first run reads true and 100.
    if (!m_defaults.contains(showNotchKey))
        m_defaults.setValue(showNotchKey, true);
    if (!m_defaults.contains(maxClipboardItemsKey))
        m_defaults.setValue(maxClipboardItemsKey, qint64(100));
    m_showNotch = m_defaults.boolValue(showNotchKey);
    m_maxClipboardItems = m_defaults.integerValue(maxClipboardItemsKey);
}

void SettingsManager::setShowNotch(bool value) {
    platform::checkMainThread("SettingsManager::setShowNotch");
    // The value is written to the defaults even when it is unchanged; only a real change emits the
    // signal.
    const bool changed = value != m_showNotch;
    m_showNotch = value;
    m_defaults.setValue(showNotchKey, value);
    if (changed)
        emit showNotchChanged();
}

void SettingsManager::setMaxClipboardItems(qint64 value) {
    platform::checkMainThread("SettingsManager::setMaxClipboardItems");
    const bool changed = value != m_maxClipboardItems;
    m_maxClipboardItems = value;
    m_defaults.setValue(maxClipboardItemsKey, value);
    if (changed)
        emit maxClipboardItemsChanged();
}
