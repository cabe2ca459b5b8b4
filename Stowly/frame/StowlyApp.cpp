#include "frame/StowlyApp.h"

#include "clipboard/ClipboardManager.h"
#include "dictation/DictationManager.h"
#include "frame/AppDelegate.h"
#include "frame/DropdownPanel.h"
#include "frame/PanelState.h"
#include "frame/QmlModule.h"
#include "frame/SettingsManager.h"
#include "frame/StorageNotices.h"
#include "notes/NotesManager.h"
#include "platform/Services.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SessionBus.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "platform/linux/TrayStatusItem.h"
#include "platform/linux/X11KeyMonitor.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeystrokes.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace StowlyApp {

namespace {

int g_signalPipe[2] = {-1, -1};

// SIGTERM and SIGINT end the process through the ordinary quit, so the termination steps run and every pending
// write reaches the disk.
void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] auto n = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = [](int) {
        char byte = 1;
        [[maybe_unused]] auto n = ::write(g_signalPipe[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    platform::linux_::avoidSessionBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stowly"));
    QApplication::setOrganizationName(QStringLiteral("Stowly"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(app);
    registerStowlyQmlModule();

    static platform::linux_::QtClock clock;
    // Not static: the store writes what is still unsaved when it goes, which needs the application still there.
    platform::linux_::SqliteUserDefaults defaults(clock);
    static platform::linux_::TrayStatusItem statusItem;
    static platform::linux_::QtScreens screens;
    static platform::linux_::QtPasteboard pasteboard;
    static platform::linux_::X11Workspace workspace;
    static platform::linux_::PulseAudioPermissions permissions;
    static platform::linux_::PulseAudioCapture microphone(platform::linux_::PulseAudioCapture::defaultSource);
    // One speech model for the process; it loads when dictation first asks for it.
    static platform::linux_::PocketsphinxModel speechModel;
    static platform::linux_::PocketsphinxTranscriptionLoader transcriptionLoader(speechModel);
    static platform::linux_::XTestKeystrokes keystrokes;
    static platform::linux_::XTestAccessibilityTrust accessibilityTrust;
    platform::Services services;
    services.clock = &clock;
    services.defaults = &defaults;
    services.statusItem = &statusItem;
    services.screens = &screens;
    services.pasteboard = &pasteboard;
    services.workspace = &workspace;
    services.permissions = &permissions;
    services.microphone = &microphone;
    services.transcriptionLoader = &transcriptionLoader;
    services.keystrokes = &keystrokes;
    services.accessibilityTrust = &accessibilityTrust;
    platform::Services::install(services);
    // Before anything reads the store, so that what its opening found is told (once the icon shows, in the tray).
    StorageNotices notices(statusItem, defaults);

    // Creating the settings writes their missing defaults.
    SettingsManager& settings = SettingsManager::shared();
    ClipboardManager& clipboard = ClipboardManager::shared();
    NotesManager& notes = NotesManager::shared();
    notices.tell(StorageNotices::unreadableNotesText(notes, defaults.location()));
    PanelState panelState(clock, notes);
    TabManagers tabManagers;
    tabManagers.clipboard = &clipboard;
    tabManagers.notes = &notes;

    AppDelegate::Subsystems subsystems;
    subsystems.makePanel = [&] { return std::make_unique<DropdownPanel>(clock, panelState, tabManagers); };
    subsystems.startClipboardMonitoring = [&] { clipboard.startMonitoring(); };
    subsystems.stopClipboardMonitoring = [&] { clipboard.stopMonitoring(); };
    // The dictation controller is made at its first use: the push-to-talk key, or the cancel at quit.
    subsystems.cancelDictation = [] { DictationManager::shared().cancelDictation(); };
    subsystems.beginDictation = [] { DictationManager::shared().beginDictation(); };
    subsystems.endDictation = [] { DictationManager::shared().endDictation(); };
    // Without the keyboard monitor it says why on standard error; the panel and the status icon work without it.
    static platform::linux_::X11KeyMonitor keyMonitor;
    if (keyMonitor.start())
        subsystems.keyMonitor = &keyMonitor;
    subsystems.quit = [] { QCoreApplication::quit(); };
    AppDelegate delegate(statusItem, screens, settings, std::move(subsystems));

    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        if (!statusItem.isTrayAvailable()) {
            std::fputs("Stowly: no system tray is available, so the status icon cannot be shown. The panel opens "
                       "once now; Stowly keeps running and its icon appears when a tray starts.\n",
                       stderr);
            delegate.showPanelAtTopOfMainScreen();
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&] {
        delegate.applicationWillTerminate();
        defaults.sync();
    });

    return QApplication::exec();
}

} // namespace StowlyApp
