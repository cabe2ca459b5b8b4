#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>

namespace platform {

// Whether the caller runs on the thread of the application object (true while there is none yet).
bool isMainThread();

// For the entry points of main-thread objects (the clock, the managers, the notification centre): a call from
// any other thread fails an assertion in debug builds and is reported as a critical message otherwise, naming
// `where`.
void checkMainThread(const char* where);

// Hands the future's result to `handler` on `context`'s thread, always from that thread's event loop and never
// inside the call that attached it. Qt 6.4's then(context, ...) calls the continuation at once when the future
// has already finished, so a fast worker would otherwise run the handler in the middle of its caller's work.
// Nothing runs once `context` is gone.
template <typename T, typename Handler> void deliverLater(QFuture<T> future, QObject* context, Handler handler) {
    future.then(context, [context, handler = std::move(handler)](const T& value) mutable {
        QMetaObject::invokeMethod(
            context, [handler = std::move(handler), value]() mutable { handler(value); }, Qt::QueuedConnection);
    });
}

} // namespace platform
