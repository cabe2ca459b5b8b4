#pragma once

namespace platform {

class Clock;
class Screens;
class StatusItem;
class UserDefaults;

// One instance of each seam. main() installs the Linux set once at start; the managers' shared() instances are
// built from it. Tests build their managers from fakes and never install anything.
struct Services {
    Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;
    StatusItem* statusItem = nullptr;
    Screens* screens = nullptr;

    static const Services& installed();
    static void install(const Services& services);
};

} // namespace platform
