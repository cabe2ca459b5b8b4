#include "platform/linux/StoreLock.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::linux_ {

namespace {

// What the holder wrote: "pid=...", "display=...", "host=..." one a line. Read with a bound: the file is ours, but
// anything may have been put there.
QMap<QString, QString> readHolder(int fd) {
    QByteArray text(4096, '\0');
    const ssize_t n = ::pread(fd, text.data(), size_t(text.size()), 0);
    text.resize(n > 0 ? qsizetype(n) : 0);
    QMap<QString, QString> fields;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            fields.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)).left(200));
    }
    return fields;
}

QString describeHolder(const QMap<QString, QString>& fields) {
    QStringList parts;
    if (fields.contains(QStringLiteral("pid")))
        parts.append(QStringLiteral("process %1").arg(fields.value(QStringLiteral("pid"))));
    if (fields.contains(QStringLiteral("display")))
        parts.append(QStringLiteral("on display %1").arg(fields.value(QStringLiteral("display"))));
    const QString host = fields.value(QStringLiteral("host"));
    if (!host.isEmpty() && host != QHostInfo::localHostName())
        parts.append(QStringLiteral("of the computer %1").arg(host));
    return parts.join(u' ');
}

} // namespace

StoreLock::StoreLock(const QString& folder, const QString& display) : m_path(QDir(folder).filePath(fileName)) {
    if (!makePrivateFolder(folder, &m_error))
        return;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Held by the open file itself: the kernel drops it with the last descriptor, however the process ends.
    int locked;
    do {
        locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            m_outcome = Outcome::heldByAnother;
            m_holder = describeHolder(readHolder(m_fd));
        } else {
            m_error = QStringLiteral("cannot lock %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_outcome = Outcome::taken;
    const QByteArray holder = QStringLiteral("pid=%1\ndisplay=%2\nhost=%3\n")
                                  .arg(::getpid())
                                  .arg(display, QHostInfo::localHostName())
                                  .toUtf8();
    // Only what a later start shows; the lock holds whether or not this is written.
    if (::ftruncate(m_fd, 0) == 0) {
        const ssize_t written = ::pwrite(m_fd, holder.constData(), size_t(holder.size()), 0);
        Q_UNUSED(written);
    }
}

StoreLock::~StoreLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform::linux_
