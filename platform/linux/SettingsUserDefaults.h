#pragma once

#include "platform/UserDefaults.h"

#include <QSettings>

namespace platform::linux_ {

// The user-defaults store as an INI file in the user's config folder ("~/.config/Stowly/Stowly.ini").
// QSettings writes it atomically and batches writes made in one pass of the event loop.
class SettingsUserDefaults final : public UserDefaults {
public:
    SettingsUserDefaults();
    explicit SettingsUserDefaults(const QString& fileName);
    ~SettingsUserDefaults() override;

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void sync() override;

    QString fileName() const { return m_settings.fileName(); }

private:
    mutable QSettings m_settings;
};

} // namespace platform::linux_
