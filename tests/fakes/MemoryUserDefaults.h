#pragma once

#include "platform/UserDefaults.h"

#include <QMap>
#include <QStringList>

// An in-memory store that remembers every write, so tests can check what was written and when.
class MemoryUserDefaults final : public platform::UserDefaults {
public:
    bool contains(const QString& key) const override { return m_values.contains(key); }
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        m_values.insert(key, value);
        writes.append(key);
    }
    void remove(const QString& key) override {
        m_values.remove(key);
        writes.append(key);
    }
    QStringList keys() const override { return m_values.keys(); }
    void changeValuesSyncedLater(const QList<Change>& changes) override {
        ++batches;
        UserDefaults::changeValuesSyncedLater(changes);
    }
    bool sync() override {
        ++syncs;
        return true;
    }
    QString location() const override { return QStringLiteral("memory"); }
    // Makes a report as the real store does when it meets trouble.
    void reportToUser(const platform::StoreReport& r) { report(r); }

    // Keys in the order they were written or removed.
    QStringList writes;
    int syncs = 0;
    // Stores of several changes together.
    int batches = 0;

private:
    QMap<QString, QVariant> m_values;
};
