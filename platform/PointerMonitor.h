#pragma once

#include "platform/MonitorToken.h"

#include <QPoint>

#include <functional>
#include <memory>

namespace platform {

// Pointer moves seen by the whole desktop, without taking them from the window under the pointer: moves with no
// button held and drags with the left button. Positions are global, in Qt's coordinates (y grows downwards).
// A main-thread object; handlers run on the main thread.
class PointerMonitor {
public:
    // Where the pointer is: over another application's window (global monitors hear the move) or over one of
    // this process's (local monitors hear it).
    enum class Scope { global, local };
    using Handler = std::function<void(const QPoint& position)>;

    // An installed monitor; destroying it removes the monitor.
    using Monitor = MonitorToken;

    virtual ~PointerMonitor() = default;

    virtual std::unique_ptr<Monitor> addMoveMonitor(Scope scope, Handler handler) = 0;
    // Where the pointer is now.
    virtual QPoint cursorPos() const = 0;
};

} // namespace platform
