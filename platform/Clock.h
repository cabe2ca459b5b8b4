#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// A scheduled piece of main-thread work that can be stopped. Destroying the handle stops it too. Handles are
// used and destroyed on the main thread only.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// Wall time and main-thread scheduling. Every timed rule runs on this, so tests can advance time by hand.
// A main-thread object: work is scheduled from the main thread only (checked; see platform/MainThread.h).
// Background work hands its result to the main thread before it schedules anything.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Runs `work` once on the main thread `seconds` from now. It cannot be cancelled; it is skipped only when
    // `context` has been destroyed by then (a null context never skips).
    virtual void after(double seconds, QObject* context, std::function<void()> work) = 0;

    // Runs `work` every `seconds` (or once when `repeats` is false) until the returned handle is invalidated or
    // destroyed, or `context` is destroyed.
    virtual std::unique_ptr<Timer> schedule(double seconds, bool repeats, QObject* context,
                                            std::function<void()> work) = 0;
};

} // namespace platform
