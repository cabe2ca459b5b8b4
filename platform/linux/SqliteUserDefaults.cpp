#include "platform/linux/SqliteUserDefaults.h"

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/PrivateFiles.h"
#include "platform/linux/IniImport.h"
#include "platform/linux/SqliteLogFlusher.h"
#include "platform/linux/SqliteValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cstdio>

namespace platform::linux_ {

namespace {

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
