#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

// The persistent key-value store of settings and records. Values are written through at once; the store decides
// when they reach the disk, but never later than a normal exit.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Whether any value at all is stored under the key.
    virtual bool contains(const QString& key) const = 0;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Pushes pending writes to the disk now.
    virtual void sync() = 0;

    // Typed readings with the store's ordinary conversions. A missing value reads as false / 0 / empty.
    // Booleans: numbers are true when non-zero; text is true when it starts with Y, y, T, t or a digit 1-9
    // after optional spaces and signs and zeros. Integers: numbers are truncated; text gives its leading integer,
    // or 0 when it has none.
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    QByteArray dataValue(const QString& key) const;
};

} // namespace platform
