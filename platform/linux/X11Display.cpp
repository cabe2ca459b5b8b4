#include "platform/linux/X11Display.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace platform::linux_ {

QString x11DisplayProblem() {
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("DISPLAY is not set.");
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0)
        return QStringLiteral("cannot connect to \"%1\".").arg(QString::fromLocal8Bit(name));
    return QString();
}

namespace {

// Set while a DisplayLossExit lives. The handlers below are process-wide C callbacks, so they find it here.
std::function<void()> g_writePending;
xcb_connection_t* g_connection = nullptr;
std::thread::id g_mainThread;
std::atomic<bool> g_ending = false;

[[noreturn]] void endAfterDisplayLoss() {
    if (std::this_thread::get_id() != g_mainThread) {
        // Another thread noticed first. The main thread notices too, at its next pass through the events, and
        // ends the process after writing; this thread must not return into the library meanwhile. Should the main
        // thread be waiting on this one, the process still ends, then without writing.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        _exit(1);
    }
    // A second loss reported while writing (the writing touched the display after all) ends at once.
    if (!g_ending.exchange(true) && g_writePending)
        g_writePending();
    std::fputs("Stowly: the connection to the X11 display was lost. Pending notes and settings were written; "
               "Stowly is quitting.\n",
               stderr);
    std::fflush(stderr);
    // Not exit(): the static teardown that follows would run against a display that is gone.
    _exit(1);
}

int onXlibConnectionLost(Display*) {
    endAfterDisplayLoss();
}

// The toolkit's own check of a broken connection calls exit() from inside its event processing. The first thing
// exit() does is destroy the calling thread's thread-local objects, the toolkit's per-thread data among them, so an
// exit handler would write the notes into a toolkit already half gone (a view that hears of the change crashes).
// Thread-local objects go in the reverse order of their making: this one, made on the main thread after the
// toolkit's, goes first, while the toolkit is still whole.
struct ExitWatch {
    ~ExitWatch() {
        if (g_connection && xcb_connection_has_error(g_connection) && std::this_thread::get_id() == g_mainThread)
            endAfterDisplayLoss();
    }
};

} // namespace

DisplayLossExit::DisplayLossExit(std::function<void()> writePending) {
    g_writePending = std::move(writePending);
    g_mainThread = std::this_thread::get_id();
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        g_connection = x11->connection();
    XSetIOErrorHandler(onXlibConnectionLost);
    static thread_local ExitWatch watch;
    (void)watch;
}

DisplayLossExit::~DisplayLossExit() {
    g_connection = nullptr;
    g_writePending = nullptr;
}

} // namespace platform::linux_
