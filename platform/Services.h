#pragma once

namespace platform {

class Clock;
class FileIcons;
class FolderWatcher;
class Pasteboard;
class Screens;
class ScreenshotPreferences;
class StatusItem;
class UserDefaults;
class Workspace;

// One instance of each seam. main() installs the Linux set once at start; the managers' shared() instances are
// built from it. Tests build their managers from fakes; a test that builds whole views installs FakeServices.
struct Services {
    Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;
    StatusItem* statusItem = nullptr;
    Screens* screens = nullptr;
    Pasteboard* pasteboard = nullptr;
    Workspace* workspace = nullptr;
    FolderWatcher* folderWatcher = nullptr;
    ScreenshotPreferences* screenshotPreferences = nullptr;
    FileIcons* fileIcons = nullptr;

    static const Services& installed();
    static void install(const Services& services);
};

} // namespace platform
