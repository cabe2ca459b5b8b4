#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform::linux_ {

// SIGTERM, SIGINT and SIGHUP (the session or the terminal going away) reach the event loop as `received`, so that
// the process can end through its ordinary quit and write what is pending. The handler only writes a byte to a
// socket pair (the one thing a signal handler may safely do); the main thread reads it. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the default handlers back.
    ~TerminationSignals() override;

    // False when the socket pair could not be made: the signals then end the process the default way.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // Once, at the first of the signals.
    void received();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform::linux_
