#pragma once

namespace platform::linux_ {

// When no session bus is known (no DBUS_SESSION_BUS_ADDRESS and no socket at $XDG_RUNTIME_DIR/bus), libdbus
// would start one of its own through dbus-launch on the first use, and that bus outlives the process. This
// points the process at no bus instead, so it works without one. Call before the application object exists.
void avoidSessionBusAutolaunch();

} // namespace platform::linux_
