#include "platform/linux/InstanceGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace platform::linux_ {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShowAnswer = QByteArrayLiteral("shown\n");
// A request is one short line; anything longer is not ours and is dropped unread.
constexpr qint64 kMaxRequest = 64;

// ":0", ":0.0" and "unix:0" are one display: the screen number is dropped and the name made safe for a file name.
QString displayKey() {
    QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    const QRegularExpression screen(QStringLiteral("\\.\\d+$"));
    display.remove(screen);
    if (display.startsWith(QLatin1String("unix:")))
        display.remove(0, 4);
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return display.isEmpty() ? QStringLiteral("none") : display;
}

} // namespace

InstanceGuard::InstanceGuard(const QString& directory, const QString& name, QObject* parent)
    : QObject(parent), m_socketPath(QDir(directory).filePath(name + QStringLiteral(".socket"))),
      m_lock(QDir(directory).filePath(name + QStringLiteral(".lock"))) {
    // Only a dead holder makes the lock stale, never its age: an instance may run for weeks.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceGuard::serveRequest);
}

InstanceGuard::~InstanceGuard() {
    m_server.close();
}

std::unique_ptr<InstanceGuard> InstanceGuard::forThisDisplay() {
    QString directory = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (directory.isEmpty() || !QDir(directory).exists())
        directory = QDir::tempPath();
    const QString name = QStringLiteral("stowly-%1-%2").arg(::getuid()).arg(displayKey());
    return std::make_unique<InstanceGuard>(directory, name);
}

InstanceGuard::Claim InstanceGuard::claim() {
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return Claim::heldByAnother;
        m_error = QStringLiteral("cannot create the lock file beside %1").arg(m_socketPath);
        return Claim::failed;
    }
    // Holding the lock, any socket found is one a dead instance left behind.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath)) {
        m_error = m_server.errorString();
        return Claim::failed;
    }
    return Claim::claimed;
}

bool InstanceGuard::askHolderToShow(int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(std::max<qint64>(timeoutMs - elapsed.elapsed(), 0)))
            break;
        // The holder may have taken the lock but not yet be listening.
        if (elapsed.elapsed() >= timeoutMs) {
            m_error = socket.errorString();
            return false;
        }
        QThread::msleep(100);
    }
    socket.write(kShowRequest);
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= kMaxRequest) {
        if (!socket.waitForReadyRead(std::max<qint64>(timeoutMs - elapsed.elapsed(), 1))) {
            m_error = QStringLiteral("the running instance did not answer");
            return false;
        }
        answer += socket.readAll();
    }
    return answer == kShowAnswer;
}

void InstanceGuard::serveRequest() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest)
                    socket->disconnectFromServer();
                return;
            }
            const QByteArray request = socket->readLine(kMaxRequest + 1);
            if (request == kShowRequest) {
                socket->write(kShowAnswer);
                socket->flush();
                emit showRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace platform::linux_
