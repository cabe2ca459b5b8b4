#pragma once

#include "platform/Clock.h"

namespace platform::linux_ {

// The real clock: wall time from the system, scheduling on the main thread's event loop through QTimer. Scheduling
// from another thread is reported by the check every main-thread object makes.
class QtClock final : public Clock {
public:
    QDateTime now() const override;
    void after(double seconds, QObject* context, std::function<void()> work) override;
    std::unique_ptr<Timer> schedule(double seconds, bool repeats, QObject* context,
                                    std::function<void()> work) override;
};

} // namespace platform::linux_
