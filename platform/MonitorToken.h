#pragma once

namespace platform {

// An installed event monitor; destroying it removes the monitor.
class MonitorToken {
public:
    virtual ~MonitorToken() = default;
};

} // namespace platform
