#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace platform::linux_ {

// One running Stowly per user and display. The first instance holds a lock file and listens on a local socket
// beside it; a later start finds the lock held and asks the holder, through the socket, to show itself.
// A lock whose holder is no longer running counts as free, so a crashed instance never blocks the next start, and
// the socket it left behind is replaced.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // `directory` must be private to the user (XDG_RUNTIME_DIR); `name` tells users and displays apart.
    InstanceGuard(const QString& directory, const QString& name, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // The guard for this user on the display named by DISPLAY, in XDG_RUNTIME_DIR (else the temporary folder).
    static std::unique_ptr<InstanceGuard> forThisDisplay();

    enum class Claim {
        // This process is the instance; requests to show arrive as showRequested.
        claimed,
        // Another live process holds the place.
        heldByAnother,
        // The lock or the socket could not be made (the folder is not writable, ...): see errorString().
        failed,
    };
    Claim claim();

    // Asks the instance holding the place to show itself; true once it has confirmed. Waits up to `timeoutMs`
    // for an instance that is still starting to listen.
    bool askHolderToShow(int timeoutMs = 5000);

    QString errorString() const { return m_error; }
    QString socketPath() const { return m_socketPath; }

signals:
    void showRequested();

private:
    void serveRequest();

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer m_server;
    QString m_error;
};

} // namespace platform::linux_
