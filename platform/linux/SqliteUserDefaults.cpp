#include "platform/linux/SqliteUserDefaults.h"

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/PrivateFiles.h"
#include "platform/linux/IniImport.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::linux_ {

namespace {

// How a value is kept: its kind names the type it reads back as, the column holds it in SQLite's own type.
struct StoredValue {
    QString kind;
    QVariant column;
};

StoredValue toStored(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {QStringLiteral("bool"), qint64(value.toBool() ? 1 : 0)};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return {QStringLiteral("int"), value.toLongLong()};
    case QMetaType::ULongLong:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return {QStringLiteral("int"), value.toLongLong()};
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        return {QStringLiteral("real"), value.toDouble()};
    case QMetaType::QString:
        return {QStringLiteral("text"), value.toString()};
    case QMetaType::QByteArray:
        return {QStringLiteral("data"), value.toByteArray()};
    default:
        break;
    }
    // Anything else (lists of text, values the old settings file held) in Qt's own serialisation.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << value;
    return {QStringLiteral("variant"), bytes};
}

// None when the row does not hold what its kind says.
std::optional<QVariant> fromStored(const QString& kind, const QVariant& column) {
    const int type = column.typeId();
    const bool null = column.isNull();
    if (kind == u"bool" && type == QMetaType::LongLong && !null)
        return QVariant(column.toLongLong() != 0);
    if (kind == u"int" && type == QMetaType::LongLong && !null)
        return QVariant(column.toLongLong());
    if (kind == u"real" && (type == QMetaType::Double || type == QMetaType::LongLong) && !null)
        return QVariant(column.toDouble());
    // An empty text or data value comes back from SQLite as NULL.
    if (kind == u"text" && (type == QMetaType::QString || null))
        return QVariant(null ? QStringLiteral("") : column.toString());
    if (kind == u"data" && (type == QMetaType::QByteArray || null))
        return QVariant(null ? QByteArray("") : column.toByteArray());
    if (kind == u"variant" && type == QMetaType::QByteArray) {
        QDataStream in(column.toByteArray());
        in.setVersion(QDataStream::Qt_6_4);
        QVariant value;
        in >> value;
        if (in.status() == QDataStream::Ok && in.atEnd())
            return value;
    }
    return std::nullopt;
}

int g_connections = 0;

bool exec(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace

// Flushes the write-ahead log to the disk on a thread of its own, for commits that did not wait for the disk, and
// copies a log grown long into the store file there too (a checkpoint, which the commits themselves then leave
// out). Each request covers every commit made before it; wait() returns once the last one is done.
class SqliteUserDefaults::LogFlusher {
public:
    LogFlusher(const QString& storePath, QString connection)
        : m_storePath(storePath), m_logPath(QFile::encodeName(storePath + QStringLiteral("-wal"))),
          m_connection(std::move(connection)), m_thread([this] { run(); }) {}
    ~LogFlusher() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void request() {
        {
            std::lock_guard lock(m_mutex);
            ++m_requested;
        }
        m_changed.notify_all();
    }
    // False when the last flush failed.
    bool wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done == m_requested; });
        return m_flushed;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || m_done != m_requested; });
            if (m_done == m_requested)
                break;
            const quint64 target = m_requested;
            lock.unlock();
            const bool flushed = flushLog();
            lock.lock();
            m_done = target;
            m_flushed = flushed;
            m_changed.notify_all();
        }
        lock.unlock();
        if (QSqlDatabase::contains(m_connection)) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }

    bool flushLog() {
        // Without a log there is nothing to flush: closing the store wrote it into the file, synced.
        const int fd = ::open(m_logPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT;
        const bool flushed = ::fdatasync(fd) == 0;
        struct stat info = {};
        const bool isLong = ::fstat(fd, &info) == 0 && info.st_size >= autoCheckpointPages * 4096;
        ::close(fd);
        // A passive checkpoint waits for no one; what it cannot copy now a later one will.
        if (flushed && isLong) {
            if (!QSqlDatabase::contains(m_connection)) {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
                db.setDatabaseName(m_storePath);
                db.open();
            }
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isOpen())
                QSqlQuery(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"), db);
        }
        return flushed;
    }

    const QString m_storePath;
    const QByteArray m_logPath;
    const QString m_connection;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_requested = 0;
    quint64 m_done = 0;
    bool m_flushed = true;
    bool m_stopping = false;
    std::thread m_thread;
};

struct SqliteUserDefaults::Reading {
    bool readable = false;
    // The file could not be read for a reason other than damage to it; `error` says which.
    bool accessError = false;
    QString error;
    QMap<QString, QVariant> values;
    QStringList unreadableRows;
};

QString SqliteUserDefaults::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Stowly");
}

SqliteUserDefaults::SqliteUserDefaults(Clock& clock) : SqliteUserDefaults(defaultFolder(), clock) {}

SqliteUserDefaults::SqliteUserDefaults(const QString& folder, Clock& clock)
    : m_folder(folder), m_clock(clock), m_connection(QStringLiteral("stowly-defaults-%1").arg(++g_connections)),
      m_alive(std::make_unique<QObject>()) {
    open();
}

SqliteUserDefaults::~SqliteUserDefaults() {
    if (!flush()) {
        std::fprintf(stderr, "Stowly: these changes could not be saved to %s: %s\n", qPrintable(filePath()),
                     qPrintable(unsavedKeys().join(QStringLiteral(", "))));
    }
    // Its last flush is done before the store closes.
    m_logFlusher.reset();
    m_alive.reset();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString SqliteUserDefaults::filePath() const {
    return QDir(m_folder).filePath(storeFileName);
}

QStringList SqliteUserDefaults::unsavedKeys() const {
    QStringList keys(m_unsaved.begin(), m_unsaved.end());
    keys.sort();
    return keys;
}

void SqliteUserDefaults::open() {
    QString error;
    if (!makePrivateFolder(m_folder, &error)) {
        m_failing = true;
        report({StoreReport::Kind::writeFailing, filePath(), error, 0});
        return;
    }
    // The settings file of earlier versions holds the notes too.
    makePrivateFile(QDir(m_folder).filePath(iniFileName));

    const QString path = filePath();
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        Reading reading = readExisting(path);
        m_values = std::move(reading.values);
        if (reading.accessError) {
            // Nothing is known of what it holds: writing now could put defaults over the user's values.
            m_mayWrite = false;
            m_failing = true;
            report({StoreReport::Kind::writeFailing, path, QStringLiteral("cannot read it: ") + reading.error, 0});
            return;
        }
        if (!reading.readable) {
            QString keptAt;
            if (!keepAside(path, &keptAt)) {
                // Writing to the damaged file would change what the user may still want back from it.
                m_mayWrite = false;
                m_failing = true;
                report({StoreReport::Kind::writeFailing, path,
                        QStringLiteral("the store cannot be read and cannot be moved aside"), 0});
                return;
            }
            report({StoreReport::Kind::storeKeptAside, keptAt, QString(), int(m_values.size())});
            // What could be read goes into the new store.
            for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
                m_unsaved.insert(it.key());
        } else if (!reading.unreadableRows.isEmpty()) {
            m_unreadableRows = reading.unreadableRows;
            report({StoreReport::Kind::valuesKeptAside, path, keptAsideTable, int(m_unreadableRows.size())});
        }
    }
    // Taken over while the store holds nothing yet, so that a first start cut short before its first commit takes it
    // over at the next. Into memory first: the values are there for this run even when the new store cannot be made.
    if (m_values.isEmpty() && m_unreadableRows.isEmpty())
        takeOverIniFile();
    if (!openForWriting(&error)) {
        m_failing = true;
        report({StoreReport::Kind::writeFailing, path, error, int(m_unsaved.size())});
        scheduleRetry();
        return;
    }
    flush();
}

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

bool SqliteUserDefaults::openForWriting(QString* error) {
    if (m_db.isOpen())
        return true;
    if (!makePrivateFolder(m_folder, error))
        return false;
    const QString path = filePath();
    // Made 0600 before SQLite opens it; its journal files take the same rights.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The file may be there and only its writing refused (a read-only home): the message names what failed.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        *error = (QFileInfo::exists(path) ? QStringLiteral("cannot open %1 for writing: %2")
                                          : QStringLiteral("cannot create %1: %2"))
                     .arg(path, reason);
        return false;
    }
    ::close(fd);
    makePrivateFile(path);
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    // A synced write-ahead log: a commit is on the disk when it returns, and a crash never leaves half of one.
    const bool ready = exec(m_db, QStringLiteral("PRAGMA journal_mode = WAL"), error) &&
                       exec(m_db, QStringLiteral("PRAGMA synchronous = FULL"), error) &&
                       exec(m_db, QStringLiteral("PRAGMA busy_timeout = 200"), error) &&
                       exec(m_db, QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(autoCheckpointPages), error) &&
                       exec(m_db,
                            QStringLiteral("CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, "
                                           "kind TEXT NOT NULL, value)"),
                            error) &&
                       exec(m_db,
                            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT NOT NULL, kind TEXT, value, "
                                           "kept_at TEXT NOT NULL)")
                                .arg(keptAsideTable),
                            error);
    if (!ready) {
        m_db.close();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"})
        makePrivateFile(path + QLatin1String(suffix));
    return true;
}

void SqliteUserDefaults::takeOverIniFile() {
    const QString ini = QDir(m_folder).filePath(iniFileName);
    if (!QFileInfo::exists(ini))
        return;
    const IniContents contents = readIniSettings(ini);
    for (const auto& [key, value] : contents.values) {
        m_values.insert(key, value);
        m_unsaved.insert(key);
    }
    if (contents.unreadableEntries > 0)
        report({StoreReport::Kind::importIncomplete, ini, QString(), contents.unreadableEntries});
}

bool SqliteUserDefaults::contains(const QString& key) const {
    return m_values.contains(key);
}

QVariant SqliteUserDefaults::value(const QString& key) const {
    return m_values.value(key);
}

void SqliteUserDefaults::setValue(const QString& key, const QVariant& value) {
    platform::checkMainThread("SqliteUserDefaults::setValue");
    m_values.insert(key, value);
    m_unsaved.insert(key);
    flush();
}

void SqliteUserDefaults::remove(const QString& key) {
    platform::checkMainThread("SqliteUserDefaults::remove");
    m_values.remove(key);
    m_unsaved.insert(key);
    flush();
}

void SqliteUserDefaults::setValueSyncedLater(const QString& key, const QVariant& value) {
    platform::checkMainThread("SqliteUserDefaults::setValueSyncedLater");
    m_values.insert(key, value);
    m_unsaved.insert(key);
    flush(false);
}

void SqliteUserDefaults::changeValuesSyncedLater(const QList<Change>& changes) {
    platform::checkMainThread("SqliteUserDefaults::changeValuesSyncedLater");
    for (const auto& [key, value] : changes) {
        if (value.isValid())
            m_values.insert(key, value);
        else
            m_values.remove(key);
        m_unsaved.insert(key);
    }
    // Every unsaved key goes into the one transaction of the next write, so these land together or not at all.
    flush(false);
}

bool SqliteUserDefaults::sync() {
    const bool written = flush();
    return (!m_logFlusher || m_logFlusher->wait()) && written;
}

bool SqliteUserDefaults::flush(bool waitForDisk) {
    if (m_unsaved.isEmpty() && m_unreadableRows.isEmpty())
        return true;
    QString error = QStringLiteral("the store cannot be read and cannot be moved aside");
    if (m_mayWrite && openForWriting(&error) && writeChanges(waitForDisk, &error)) {
        m_unsaved.clear();
        m_unreadableRows.clear();
        if (m_failing) {
            m_failing = false;
            report({StoreReport::Kind::writeRecovered, filePath(), QString(), 0});
        }
        return true;
    }
    if (!m_failing) {
        m_failing = true;
        report({StoreReport::Kind::writeFailing, filePath(), error, int(m_unsaved.size())});
    }
    scheduleRetry();
    return false;
}

bool SqliteUserDefaults::writeChanges(bool waitForDisk, QString* error) {
    // Committed to the log all the same, so a crash or a kill keeps it; only syncing the log waits for the flusher.
    // A later commit that waits syncs the whole log, this one's part with it.
    // Nor does it copy a long log into the file: the flusher does.
    if (!waitForDisk && !(exec(m_db, QStringLiteral("PRAGMA synchronous = NORMAL"), error) &&
                          exec(m_db, QStringLiteral("PRAGMA wal_autocheckpoint = 0"), error)))
        return false;
    const bool written = writeChangesInOneTransaction(error);
    if (!waitForDisk) {
        exec(m_db, QStringLiteral("PRAGMA synchronous = FULL"), nullptr);
        exec(m_db, QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(autoCheckpointPages), nullptr);
        if (written) {
            if (!m_logFlusher)
                m_logFlusher = std::make_unique<LogFlusher>(filePath(), m_connection + QStringLiteral("-flusher"));
            m_logFlusher->request();
        }
    }
    return written;
}

bool SqliteUserDefaults::writeChangesInOneTransaction(QString* error) {
    if (!m_db.transaction()) {
        *error = m_db.lastError().text();
        return false;
    }
    const auto fail = [&](const QSqlQuery& query) {
        *error = query.lastError().text();
        m_db.rollback();
        return false;
    };
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (const QString& key : std::as_const(m_unreadableRows)) {
        QSqlQuery keep(m_db);
        keep.prepare(QStringLiteral("INSERT INTO %1 (key, kind, value, kept_at) SELECT key, kind, value, ? FROM "
                                    "defaults WHERE key = ?")
                         .arg(keptAsideTable));
        keep.addBindValue(now);
        keep.addBindValue(key);
        if (!keep.exec())
            return fail(keep);
        // Kept first, in the same transaction: a value written under the key later must not replace it unseen.
        QSqlQuery drop(m_db);
        drop.prepare(QStringLiteral("DELETE FROM defaults WHERE key = ?"));
        drop.addBindValue(key);
        if (!drop.exec())
            return fail(drop);
    }
    for (const QString& key : std::as_const(m_unsaved)) {
        QSqlQuery query(m_db);
        const auto it = m_values.constFind(key);
        if (it == m_values.cend()) {
            query.prepare(QStringLiteral("DELETE FROM defaults WHERE key = ?"));
            query.addBindValue(key);
        } else {
            const StoredValue stored = toStored(*it);
            query.prepare(QStringLiteral("INSERT OR REPLACE INTO defaults (key, kind, value) VALUES (?, ?, ?)"));
            query.addBindValue(key);
            query.addBindValue(stored.kind);
            query.addBindValue(stored.column);
        }
        if (!query.exec())
            return fail(query);
    }
    if (!m_db.commit()) {
        *error = m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

void SqliteUserDefaults::scheduleRetry() {
    if (m_retryScheduled || !m_alive)
        return;
    m_retryScheduled = true;
    m_clock.after(retryInterval, m_alive.get(), [this] {
        m_retryScheduled = false;
        flush();
    });
}

} // namespace platform::linux_
