#pragma once

#include <QString>

#include <memory>

namespace platform::linux_ {

// One running Stowly per settings store. The store is the user's, not the display's: two sessions of one user (a
// local desktop and a remote one) would each write their own notes over the other's. The holder keeps an advisory
// lock on a file beside the store for as long as it runs; the kernel lets it go when the process ends in any way, a
// crash or a kill included, so a lock is never left behind to block the next start. The file also says who holds
// it (process, display, host), for the message a later start gives.
class StoreLock {
public:
    static inline const QString fileName = QStringLiteral("Stowly.lock");

    enum class Outcome {
        // This process holds the store.
        taken,
        // Another live process holds it: see holder().
        heldByAnother,
        // The lock could not be made (the folder cannot be written, ...): see error().
        failed,
    };

    // Tries to take the lock of the store in `folder` (made 0700 when missing), for a process that shows itself on
    // `display`.
    StoreLock(const QString& folder, const QString& display);
    // Lets the lock go.
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    Outcome outcome() const { return m_outcome; }
    // Who holds the store, as a user reads it ("process 1234 on display :0"); empty when it did not say.
    QString holder() const { return m_holder; }
    QString error() const { return m_error; }
    QString filePath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    Outcome m_outcome = Outcome::failed;
    QString m_holder;
    QString m_error;
};

} // namespace platform::linux_
