#pragma once

#include "base/Lazy.h"
#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "base/SettingsManager.h"
#include "clipboard/ClipboardManager.h"
#include "dictation/DictationManager.h"
#include "dictation/DictationModel.h"
#include "files/DownloadsManager.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "files/ScreenshotManager.h"
#include "frame/AppDelegate.h"
#include "frame/AppSubsystems.h"
#include "frame/PanelContentModel.h"
#include "frame/SettingsWindowController.h"
#include "frame/StorageNotices.h"
#include "notch/DragCatcherView.h"
#include "notes/NoteClipboard.h"
#include "notes/NoteRecordingManager.h"
#include "notes/NotesManager.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/InstanceGuard.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"
#include "platform/linux/PosixFolderContents.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"
#include "platform/linux/PulseAudioSystemCapture.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtFrameClock.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "platform/linux/StoreLock.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/linux/ThemeFileIcons.h"
#include "platform/linux/TrayStatusItem.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11KeyMonitor.h"
#include "platform/linux/X11PointerMonitor.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XdgScreenshotPreferences.h"
#include "platform/linux/XTestKeystrokes.h"

#include <QObject>

#include <memory>
#include <optional>

class QMimeData;

// The application: the Linux services and every manager, made once, each handed what it needs when it is made, and
// the delegate that builds the user interface over them. Members are made in the order written and go in the
// reverse order, so whatever uses a service or a manager goes before it: the windows first, then the managers
// (the notes write a pending change as they go), the store last.
class StowlyApp final : public QObject, private AppSubsystems {
    Q_OBJECT
public:
    // The process entry: checks for a display, starts the toolkit, takes this display's one Stowly place, then runs
    // the application until it quits. Answers the exit status.
    static int main(int argc, char** argv);

    // `instance` (optional) is the guard of this display's one Stowly, whose show requests open the panel.
    explicit StowlyApp(platform::linux_::InstanceGuard* instance);
    ~StowlyApp() override;

private:
    // Start-up policy.
    // Without a display the toolkit aborts with advice to reinstall; says what is missing instead.
    static bool reportMissingDisplay();
    static void chooseSceneGraphBackend();
    // One Stowly per user and display. Answers the exit status when this process is not to run.
    static std::optional<int> takeTheInstancePlace(std::unique_ptr<platform::linux_::InstanceGuard>& guard);
    // One Stowly per settings store, whatever the display. Answers the exit status when this process is not to run.
    static std::optional<int> takeTheStore(std::unique_ptr<platform::linux_::StoreLock>& lock);
    // The delegate's start-up, once the event loop runs; without a tray the panel opens once at the top.
    void finishLaunching();
    // Another start on this display asked for the panel.
    void showPanelOnRequest();
    // The delegate's termination, then everything pending written.
    void terminate();
    // Everything typed or changed that waits for a coalesced write, however the process ends.
    void writePending();

    // What is dropped on the panel or the notch, read as X11 applications offer it.
    bool takeDrop(const QMimeData* data);
    TabManagers tabManagers();

    // AppSubsystems
    std::unique_ptr<PanelWindow> makePanel() override;
    std::unique_ptr<NotchWindow> makeNotchWindow(std::function<void()> onHover) override;
    void startSubsystems() override;
    void stopSubsystems() override;
    void beginDictation() override;
    void endDictation() override;
    void openSettings(std::function<void(bool showNotch)> onShowNotchChanged) override;
    void quit() override;

    // First, so that a signal during start-up already ends the process the ordinary way.
    platform::linux_::TerminationSignals m_terminationSignals;

    // The Linux services.
    platform::linux_::QtClock m_clock;
    platform::linux_::SqliteUserDefaults m_defaults{m_clock};
    platform::linux_::TrayStatusItem m_statusItem;
    platform::linux_::QtScreens m_screens;
    platform::linux_::QtPasteboard m_pasteboard;
    platform::linux_::X11Workspace m_workspace;
    platform::linux_::PosixFolderContents m_folderContents;
    platform::linux_::InotifyFolderWatcher m_folderWatcher;
    platform::linux_::XdgScreenshotPreferences m_screenshotPreferences;
    platform::linux_::ThemeFileIcons m_fileIcons;
    platform::linux_::PulseAudioPermissions m_permissions;
    // Dictation's input.
    platform::linux_::PulseAudioCapture m_microphone{platform::linux_::PulseAudioCapture::defaultSource};
    // One speech model for the process; it loads when dictation or a recording first asks for it.
    platform::linux_::PocketsphinxModel m_speechModel;
    platform::linux_::PocketsphinxTranscriptionLoader m_transcriptionLoader{m_speechModel};
    platform::linux_::PocketsphinxSpeechRecognizers m_speechRecognizers{m_speechModel};
    // The note recorder's inputs, its own and not dictation's: the two record at the same time.
    platform::linux_::PulseAudioCapture m_noteMicrophone{platform::linux_::PulseAudioCapture::defaultSource};
    platform::linux_::PulseAudioSystemCapture m_systemAudio;
    platform::linux_::XTestKeystrokes m_keystrokes;
    platform::linux_::XTestAccessibilityTrust m_accessibilityTrust;
    platform::linux_::X11KeyMonitor m_keyMonitor;
    // Without the keyboard monitor (it says why on standard error) neither the toggle key nor push-to-talk is
    // watched; the panel and the status icon work without it.
    const bool m_keysWatched = m_keyMonitor.start();
    // The notch follows the pointer through raw pointer events; without them (it says why on standard error) the
    // pill stays at rest and opens nothing.
    platform::linux_::X11PointerMonitor m_pointerMonitor;
    platform::linux_::QtFrameClock m_frameClock;

    // Before anything reads the store, so that what its opening found is told (once the icon shows, in the tray).
    StorageNotices m_notices{m_statusItem, m_defaults};
    // The one notification centre: the recorder, the panel, the notch and the tab views post and observe here.
    NotificationCenter m_notificationCenter;

    // The managers. Making the settings writes their missing defaults.
    SettingsManager m_settings{m_defaults};
    ClipboardManager m_clipboard{m_pasteboard, m_workspace, m_clock, m_settings};
    FileShelfManager m_fileShelf{m_fileIcons, m_clock};
    NotesManager m_notes{m_defaults, m_clock};
    NoteClipboard m_noteClipboard{m_pasteboard};
    PanelState m_panelState{m_clock, m_notes};
    FileActions m_fileActions{m_workspace};
    NoteRecordingManager m_noteRecorder{
        m_notes, m_notificationCenter,
        NoteRecordingManager::Seams{m_clock, m_permissions, m_speechRecognizers, m_noteMicrophone, m_systemAudio}};
    // Nothing reads or watches the Downloads folder before the Shelf tab first shows it.
    std::unique_ptr<DownloadsManager> m_downloadsMade;
    Lazy<DownloadsManager> m_downloads{[this] { return makeDownloads(); }};
    // The dictation controller is made at its first use: the push-to-talk key, the Voice tab, the settings window
    // or the cancel at quit.
    DictationModel m_dictationModel{m_transcriptionLoader, DictationManager::dictationFolderPath()};
    std::unique_ptr<DictationManager> m_dictationMade;
    Lazy<DictationManager> m_dictation{[this] { return makeDictation(); }};
    // Made at the last step of start-up, after the panel and the notch: the screenshot folder starts being watched
    // and listed; its pictures are read in the background and come in after start-up.
    std::unique_ptr<ScreenshotManager> m_screenshotsMade;
    Lazy<ScreenshotManager> m_screenshots{[this] { return makeScreenshots(); }};
    DownloadsManager* makeDownloads();
    DictationManager* makeDictation();
    ScreenshotManager* makeScreenshots();

    // Made at its first opening and kept; building it may be the dictation controller's first use.
    SettingsWindowController m_settingsWindow{m_settings, m_dictation, m_accessibilityTrust, m_screens,
                                              m_keyMonitor.talkKeyLabel()};
    AppDelegate m_delegate{AppDelegate::Seams{m_statusItem, m_screens, m_keysWatched ? &m_keyMonitor : nullptr,
                                              &m_pointerMonitor, &m_clock},
                           m_settings, *this};
    // Loss of the display ends the process at once, after writing what is pending.
    platform::linux_::DisplayLossExit m_displayLossExit{[this] { writePending(); }};
};
