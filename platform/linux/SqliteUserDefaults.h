#pragma once

#include "platform/UserDefaults.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>

#include <memory>

namespace platform {
class Clock;
}

namespace platform::linux_ {

// The user-defaults store as an SQLite database in Stowly's config folder ("~/.config/Stowly/Stowly.sqlite3"),
// one row per key with its type. Each change is committed at once, in a transaction of its own, to a synced
// write-ahead log: a crash or a power cut keeps every committed value, and a damaged row costs that value alone. A
// value set with setValueSyncedLater is committed at once as well (a crash or a kill keeps it), and a thread of the
// store syncs the log a moment later, so the caller does not wait for the disk.
//
// Every value lives in memory as well. A write that fails (read-only folder, full disk) leaves the value there and
// is tried again every `retryInterval` and at every later change, until it works; the store reports the failure
// once, and again when writing works. A store file that cannot be read is moved aside, unchanged, before anything
// is written, and every row that can still be read from it (by its key, also past a damaged page) is carried over. A
// start that finds the store empty takes over the settings file of earlier versions ("Stowly.ini", left where it is).
class SqliteUserDefaults final : public UserDefaults {
public:
    static inline const QString storeFileName = QStringLiteral("Stowly.sqlite3");
    static inline const QString iniFileName = QStringLiteral("Stowly.ini");
    // Rows that could not be read are moved here, unchanged, with the time they were found.
    static inline const QString keptAsideTable = QStringLiteral("kept_aside");
    static constexpr double retryInterval = 5.0;
    // A log this many pages long is copied into the store file (SQLite's own default).
    static constexpr int autoCheckpointPages = 1000;

    // Stowly's config folder, where the store is kept unless told otherwise.
    static QString defaultFolder();
    // The store in Stowly's config folder.
    explicit SqliteUserDefaults(Clock& clock);
    SqliteUserDefaults(const QString& folder, Clock& clock);
    // Writes what is still unsaved; what cannot be written is named on standard error.
    ~SqliteUserDefaults() override;

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    // Committed at once, without waiting for the disk; the log is flushed to the disk on a thread of its own.
    void setValueSyncedLater(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // In one transaction, committed at once without waiting for the disk.
    void changeValuesSyncedLater(const QList<Change>& changes) override;
    QStringList keys() const override { return m_values.keys(); }
    bool sync() override;
    QString location() const override { return filePath(); }

    QString filePath() const;
    // Keys whose last change is not on the disk yet.
    QStringList unsavedKeys() const;

private:
    struct Reading {
        bool readable = false;
        // The file could not be read for a reason other than damage to it; `error` says which.
        bool accessError = false;
        QString error;
        QMap<QString, QVariant> values;
        QStringList unreadableRows;
    };
    class LogFlusher;

    void open();
    Reading readExisting(const QString& path) const;
    Reading readWith(const QString& name, const QString& options) const;
    // Reads every row that can be read into `reading`; false when some could not.
    static bool readRows(QSqlDatabase& db, Reading& reading);
    bool keepAside(const QString& path, QString* keptAt);
    bool openForWriting(QString* error);
    void takeOverIniFile();
    // Writes what is unsaved; `waitForDisk` false leaves the wait for the disk to the log flusher.
    bool flush(bool waitForDisk = true);
    bool writeChanges(bool waitForDisk, QString* error);
    bool writeChangesInOneTransaction(QString* error);
    void scheduleRetry();

    QString m_folder;
    Clock& m_clock;
    QString m_connection;
    QSqlDatabase m_db;
    QMap<QString, QVariant> m_values;
    QSet<QString> m_unsaved;
    // Keys whose stored rows could not be read: moved to the kept-aside table with the next write.
    QStringList m_unreadableRows;
    // False when a damaged store file could not be moved aside: writing then would change it.
    bool m_mayWrite = true;
    bool m_failing = false;
    bool m_retryScheduled = false;
    // Made at the first commit that leaves the wait for the disk to it.
    std::unique_ptr<LogFlusher> m_logFlusher;
    // Scheduled retries end with the store.
    std::unique_ptr<QObject> m_alive;
};

} // namespace platform::linux_
