#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace platform {

// Whether the caller runs on the thread of the application object (true while there is none yet).
bool isMainThread();

// For the entry points of main-thread objects (the clock, the managers, the notification centre): a call from
// any other thread fails an assertion in debug builds and is reported as a critical message otherwise, naming
// `where`.
void checkMainThread(const char* where);

// The one way back to the main thread. Workers, recognisers and audio callbacks never touch a main-thread object:
// they hold a Handback of the object that waits for their result and hand the result to it.
//
// post() queues work from any thread that may allocate (a worker, a recogniser's thread): every piece of work runs
// on the main thread, in the order it was posted, and none runs once the receiver is gone. The work goes through
// the application object, which outlives every receiver, so a receiver that is being destroyed on the main thread
// is never posted to.
//
// A thread that must not allocate or lock (the audio callback) calls wake() instead. Its data goes through atomics
// the receiver owns; wake() only rings a wake-up made beforehand, and the main thread answers with the receiver's
// `drain`, which reads those atomics. Rings that come before the main thread got round to it are answered once.
//
// A Handback is made on the main thread and copied freely; a copy may outlive its receiver.
class Handback {
public:
    // Hands work back to `receiver`.
    explicit Handback(QObject* receiver);
    // Also makes the wake-up, answered on the main thread by `drain` while `receiver` lives.
    Handback(QObject* receiver, std::function<void()> drain);

    template <typename Work> void post(Work work) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver = m_receiver, work = std::move(work)]() mutable {
                if (receiver)
                    work();
            },
            Qt::QueuedConnection);
    }

    // Any thread: never allocates, never locks, never waits. Does nothing without a wake-up.
    void wake() const noexcept;

private:
    class Wakeup;

    QPointer<QObject> m_receiver;
    std::shared_ptr<Wakeup> m_wakeup;
};

// Hands the future's result to `handler` on the main thread through `context`'s Handback, always from the event
// loop and never inside the call that attached it. Qt 6.4's then(context, ...) calls the continuation at once when
// the future has already finished, so a fast worker would otherwise run the handler in the middle of its caller's
// work. Nothing runs once `context` is gone.
template <typename T, typename Handler> void deliverLater(QFuture<T> future, QObject* context, Handler handler) {
    future.then(context, [back = Handback(context), handler = std::move(handler)](const T& value) mutable {
        back.post([handler = std::move(handler), value]() mutable { handler(value); });
    });
}

} // namespace platform
