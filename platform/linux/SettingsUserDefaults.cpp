/*
 * Keeps the user defaults in an INI file through QSettings, either in the per-user location or in
 * a file that is passed in. Every key goes through flatKey first, and the destructor syncs so that
 * batched writes reach the file.
 */
#include "platform/linux/SettingsUserDefaults.h"

namespace platform::linux_ {

namespace {

// QSettings treats '/' as a group separator and drops a leading one; the store's keys are flat strings.
QString flatKey(const QString& key) {
    // Replaces on a copy: "a/b" is stored as "a%2Fb", one entry, not key "b" in group "a".
    QString k = key;
    return k.replace(u'/', QStringLiteral("%2F"));
}

} // namespace

SettingsUserDefaults::SettingsUserDefaults()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Stowly"), QStringLiteral("Stowly")) {}

SettingsUserDefaults::SettingsUserDefaults(const QString& fileName) : m_settings(fileName, QSettings::IniFormat) {}

SettingsUserDefaults::~SettingsUserDefaults() {
    // Writes that QSettings still holds in memory reach the file before it goes.
    m_settings.sync();
}

bool SettingsUserDefaults::contains(const QString& key) const {
    return m_settings.contains(flatKey(key));
}

QVariant SettingsUserDefaults::value(const QString& key) const {
    return m_settings.value(flatKey(key));
}

void SettingsUserDefaults::setValue(const QString& key, const QVariant& value) {
    m_settings.setValue(flatKey(key), value);
}

void SettingsUserDefaults::remove(const QString& key) {
    m_settings.remove(flatKey(key));
}

void SettingsUserDefaults::sync() {
    m_settings.sync();
}

} // namespace platform::linux_
