/*
 * Routes termination signals to the Qt event loop through a socket pair: the handler writes one
 * byte, and a socket notifier on the other end wakes the main thread, which emits received once
 * and then stops listening.
 */
#include "platform/linux/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::linux_ {

namespace {

// The signal handler's end is [0], the main thread's [1]. Global: a handler has no other way to reach it.
int g_signalPipe[2] = {-1, -1};

constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

void writeOneByte(int) {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A second instance finds the pair already made and watches nothing.
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Disabled after the first byte, so later signals only leave bytes unread and received is
        // not emitted again.
        m_notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] auto n = ::read(g_signalPipe[1], &byte, 1);
        emit received();
    });
    struct sigaction action = {};
    action.sa_handler = writeOneByte;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : watchedSignals)
        sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    // The default handlers go back before the sockets close, so no handler writes to a closed
    // descriptor.
    for (int signal : watchedSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

} // namespace platform::linux_
