#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

bool isMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void checkMainThread(const char* where) {
    if (isMainThread())
        return;
    Q_ASSERT_X(false, where, "called off the main thread");
    qCritical("%s: called off the main thread", where);
}

// An event counter the kernel keeps: writing to it from the audio thread is one system call that neither allocates
// nor waits, and the main loop sees it become readable. `pending` spares the system call for the rings that come
// before the main thread answered the first.
class Handback::Wakeup {
public:
    Wakeup() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    ~Wakeup() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int descriptor() const { return m_fd; }

    void ring() noexcept {
        if (m_fd < 0 || m_pending.exchange(true, std::memory_order_acq_rel))
            return;
        const quint64 one = 1;
        // The descriptor never blocks; a counter that is already set wakes the main thread just the same.
        [[maybe_unused]] const auto n = ::write(m_fd, &one, sizeof one);
    }

    // Main thread, before the receiver reads what the ringing thread stored: a ring after this point rings anew.
    void answer() noexcept {
        quint64 count;
        [[maybe_unused]] const auto n = ::read(m_fd, &count, sizeof count);
        m_pending.exchange(false, std::memory_order_acq_rel);
    }

private:
    const int m_fd;
    std::atomic<bool> m_pending{false};
};

Handback::Handback(QObject* receiver) : m_receiver(receiver) {
    checkMainThread("Handback::Handback");
}

Handback::Handback(QObject* receiver, std::function<void()> drain) : Handback(receiver) {
    auto wakeup = std::make_shared<Wakeup>();
    if (wakeup->descriptor() < 0)
        return;
    // The notifier is the receiver's child: it goes with the receiver, and with it every answer still to come. It
    // holds the wake-up, so the descriptor is closed only after the notifier stopped watching it.
    auto* notifier = new QSocketNotifier(wakeup->descriptor(), QSocketNotifier::Read, receiver);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver, [wakeup, drain = std::move(drain)] {
        wakeup->answer();
        drain();
    });
    m_wakeup = std::move(wakeup);
}

void Handback::wake() const noexcept {
    if (m_wakeup)
        m_wakeup->ring();
}

} // namespace platform
