#pragma once

namespace platform {

class AccessibilityTrust;
class AudioCapture;
class Keystrokes;
class Clock;
class FileIcons;
class FolderContents;
class FolderWatcher;
class Pasteboard;
class Permissions;
class Screens;
class ScreenshotPreferences;
class StatusItem;
class TranscriptionPipelineLoader;
class UserDefaults;
class Workspace;

// One instance of each seam. The assembly point installs the Linux set once at start; the managers' shared()
// instances are built from it there and handed to whoever uses them. Tests never install any: they build their
// own managers from fakes.
struct Services {
    Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;
    StatusItem* statusItem = nullptr;
    Screens* screens = nullptr;
    Pasteboard* pasteboard = nullptr;
    Workspace* workspace = nullptr;
    FolderContents* folderContents = nullptr;
    FolderWatcher* folderWatcher = nullptr;
    ScreenshotPreferences* screenshotPreferences = nullptr;
    FileIcons* fileIcons = nullptr;
    Permissions* permissions = nullptr;
    // The default input, recorded by dictation.
    AudioCapture* microphone = nullptr;
    // Dictation's recognizer, the paste shortcut and whether it may be sent.
    TranscriptionPipelineLoader* transcriptionLoader = nullptr;
    Keystrokes* keystrokes = nullptr;
    AccessibilityTrust* accessibilityTrust = nullptr;

    static const Services& installed();
    static void install(const Services& services);
};

} // namespace platform
