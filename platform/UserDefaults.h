#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

namespace platform {

// What the store has to tell the user about the data it keeps.
struct StoreReport {
    enum class Kind {
        // The store's file could not be read; it was moved, unchanged, to `path`. `count` values could still be
        // read from it and were carried over.
        storeKeptAside,
        // `count` stored values could not be read; they are kept unchanged in the store at `path`, under `detail`.
        valuesKeptAside,
        // Taking over an older settings file at `path`, `count` of its lines could not be read; the file is kept.
        importIncomplete,
        // Changes cannot be written (`detail` says why); they are kept in memory and written once that works again.
        writeFailing,
        // A write worked again after writeFailing: everything is on the disk.
        writeRecovered,
    };
    Kind kind;
    QString path;
    QString detail;
    int count = 0;
};

// The persistent key-value store of settings and records. Values are written through at once; the store decides
// when they reach the disk, but never later than a normal exit. A value whose write fails stays readable here and
// is written again until that works; the store says so through its reports.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Whether any value at all is stored under the key.
    virtual bool contains(const QString& key) const = 0;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // As setValue, for a large value written again and again while the user works, whose writes must not hold the
    // caller up waiting for the disk: the value is stored at once, so that a crash or a kill of the process keeps it,
    // and reaches the disk itself (what a power cut keeps) a moment later; sync() waits for that.
    virtual void setValueSyncedLater(const QString& key, const QVariant& value) { setValue(key, value); }
    virtual void remove(const QString& key) = 0;
    // One change of several that go to the store together: a key and its new value, or no value (an invalid
    // QVariant) to remove the key.
    using Change = std::pair<QString, QVariant>;
    // Stores the changes together, as setValueSyncedLater stores one value: on the disk all of them or none, so that
    // values that only make sense together (a list and the rows it names) are never found half written.
    virtual void changeValuesSyncedLater(const QList<Change>& changes);
    // Every key that holds a value, in no set order.
    virtual QStringList keys() const = 0;
    // Pushes pending writes to the disk now; false when some of them could not be written.
    virtual bool sync() = 0;
    // Where the values are kept, as the user can find it.
    virtual QString location() const = 0;

    // Hands every report to `reporter`, on the main thread: first those made before (opening the store reports
    // what it found), then each new one as it happens.
    void setReporter(std::function<void(const StoreReport&)> reporter);

    // Typed readings with the store's ordinary conversions. A missing value reads as false / 0 / empty.
    // Booleans: numbers are true when non-zero; text is true when it starts with Y, y, T, t or a digit 1-9
    // after optional spaces and signs and zeros. Integers: numbers are truncated; text gives its leading integer,
    // or 0 when it has none.
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    QByteArray dataValue(const QString& key) const;

protected:
    void report(const StoreReport& report);

private:
    std::function<void(const StoreReport&)> m_reporter;
    QList<StoreReport> m_unheard;
};

} // namespace platform
