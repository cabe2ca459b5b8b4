#pragma once

#include "platform/linux/SqliteUserDefaults.h"

#include <QByteArray>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_ {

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

} // namespace platform::linux_
