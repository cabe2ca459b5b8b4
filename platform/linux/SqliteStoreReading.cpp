#include "platform/linux/SqliteUserDefaults.h"

#include "platform/PrivateFiles.h"
#include "platform/linux/SqliteValues.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

// Reading a store that is there: what can be read of it, and moving a damaged one aside.

namespace platform::linux_ {

SqliteUserDefaults::Reading SqliteUserDefaults::readExisting(const QString& path) const {
    // Read-only: a damaged file is not changed by looking at it, not even by a checkpoint when it is closed.
    Reading reading = readWith(path, QStringLiteral("QSQLITE_OPEN_READONLY"));
    // In a folder made read-only SQLite cannot make the shared-memory file it needs to read a store kept with a
    // write-ahead log. Without a log on the disk the file alone holds everything, and can be read as it stands.
    if (reading.accessError && !QFileInfo::exists(path + QStringLiteral("-wal"))) {
        QUrl uri = QUrl::fromLocalFile(path);
        uri.setQuery(QStringLiteral("immutable=1"));
        reading = readWith(uri.toString(QUrl::FullyEncoded), QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    }
    return reading;
}

SqliteUserDefaults::Reading SqliteUserDefaults::readWith(const QString& name, const QString& options) const {
    Reading reading;
    const QString connection = m_connection + QStringLiteral("-read");
    QSqlError failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        bool sound = db.open();
        failure = db.lastError();
        int tableCount = 0;
        bool hasDefaults = false;
        if (sound) {
            QSqlQuery check(db);
            check.setForwardOnly(true);
            sound = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next() &&
                    check.value(0).toString() == u"ok" && !check.next();
            if (check.lastError().isValid())
                failure = check.lastError();
            check.finish();
        }
        if (sound) {
            QSqlQuery tables(db);
            sound = tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            while (sound && tables.next()) {
                ++tableCount;
                hasDefaults = hasDefaults || tables.value(0).toString() == u"defaults";
            }
            if (tables.lastError().isValid()) {
                failure = tables.lastError();
                sound = false;
            }
            tables.finish();
        }
        // Rows on sound pages are still good, so they are read even when the check failed.
        if (db.isOpen() && (hasDefaults || !sound))
            sound = readRows(db, reading) && sound;
        // A file with no tables at all is an empty store (SQLite reads an empty file so); one with tables but not
        // ours is not ours to write.
        reading.readable = sound && (hasDefaults || tableCount == 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // Damage is what SQLite calls corrupt or not a database; anything else (no right to read, no shared memory,
    // locked) says nothing of the file and leaves it where it is.
    const QString code = failure.nativeErrorCode();
    reading.accessError = !reading.readable && failure.isValid() && code != u"11" && code != u"26";
    if (reading.accessError) {
        reading.values.clear();
        reading.unreadableRows.clear();
        reading.error = failure.text();
    }
    return reading;
}

bool SqliteUserDefaults::readRows(QSqlDatabase& db, Reading& reading) {
    QSet<QString> seen;
    const auto take = [&](const QSqlQuery& row, const QString& key) {
        seen.insert(key);
        if (const auto value = fromStored(row.value(0).toString(), row.value(1)))
            reading.values.insert(key, *value);
        else
            reading.unreadableRows.append(key);
    };
    // The table in one pass: it stops at the first page that cannot be read.
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    bool complete = rows.exec(QStringLiteral("SELECT kind, value, key FROM defaults"));
    while (complete && rows.next())
        take(rows, rows.value(2).toString());
    complete = complete && !rows.lastError().isValid();
    rows.finish();
    if (complete)
        return true;
    // The rows past a damaged page are still reachable by their keys: the key index is a tree of its own, and a
    // lookup goes down the table's inner pages straight to the row, past the damaged leaf. Every key the index
    // still lists is looked up.
    QSqlQuery keys(db);
    keys.setForwardOnly(true);
    QStringList missed;
    if (keys.exec(QStringLiteral("SELECT key FROM defaults ORDER BY key"))) {
        while (keys.next()) {
            const QString key = keys.value(0).toString();
            if (!seen.contains(key))
                missed.append(key);
        }
    }
    keys.finish();
    QSqlQuery lookup(db);
    lookup.setForwardOnly(true);
    lookup.prepare(QStringLiteral("SELECT kind, value FROM defaults WHERE key = ?"));
    for (const QString& key : std::as_const(missed)) {
        lookup.bindValue(0, key);
        if (lookup.exec() && lookup.next() && !lookup.lastError().isValid())
            take(lookup, key);
        lookup.finish();
    }
    return false;
}

bool SqliteUserDefaults::keepAside(const QString& path, QString* keptAt) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, target))
        return false;
    // The write-ahead log holds committed changes of that file: it goes with it, under the name SQLite looks for.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString part = path + QLatin1String(suffix);
        if (QFileInfo::exists(part))
            QFile::rename(part, target + QLatin1String(suffix));
    }
    // Its contents stay as they were; only who may read them narrows, as for every file of the store.
    for (const char* suffix : {"", "-wal", "-shm"})
        makePrivateFile(target + QLatin1String(suffix));
    *keptAt = target;
    return true;
}

} // namespace platform::linux_
