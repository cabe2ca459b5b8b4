#pragma once

#include "platform/MonitorRegistry.h"
#include "platform/PointerMonitor.h"

namespace platform {

// The installed monitors of a PointerMonitor, by scope.
using PointerMonitorRegistry = MonitorRegistry<PointerMonitor::Scope, QPoint>;

} // namespace platform
