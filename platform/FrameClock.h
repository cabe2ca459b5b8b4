#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Display frames for animations: a monotonic time and a callback per frame on the main thread. Frames are made
// only while some callback wants them; with none the clock costs nothing. A main-thread object.
class FrameClock {
public:
    // Called once per frame with the time of that frame; answers whether it wants another.
    using FrameCallback = std::function<bool(double now)>;

    virtual ~FrameClock() = default;

    // Seconds on a clock that never jumps (not the wall time).
    virtual double now() const = 0;

    // Calls `frame` at every frame from the next one on, until it answers false or `context` is destroyed.
    virtual void requestFrames(QObject* context, FrameCallback frame) = 0;
};

} // namespace platform
