#include "StowlyApp.h"

#include "clipboard/ClipboardManager.h"
#include "files/DownloadsManager.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "files/ScreenshotManager.h"
#include "dictation/DictationManager.h"
#include "frame/AppDelegate.h"
#include "frame/DropdownPanel.h"
#include "base/Lazy.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"
#include "base/SettingsManager.h"
#include "frame/SettingsWindowController.h"
#include "frame/StorageNotices.h"
#include "base/NotificationCenter.h"
#include "notch/DragCatcherView.h"
#include "notch/DropIntake.h"
#include "notch/NotchWindow.h"
#include "notes/NoteRecordingManager.h"
#include "notes/NotesManager.h"
#include "platform/Services.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PosixFolderContents.h"
#include "platform/linux/PocketsphinxSpeech.h"
#include "platform/linux/InstanceGuard.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/MimeDropData.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"
#include "platform/linux/PulseAudioSystemCapture.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtFrameClock.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SessionBus.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "platform/linux/ThemeFileIcons.h"
#include "platform/linux/TrayStatusItem.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11KeyMonitor.h"
#include "platform/linux/X11PointerMonitor.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeystrokes.h"
#include "platform/linux/XdgScreenshotPreferences.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace StowlyApp {

namespace {

int g_signalPipe[2] = {-1, -1};

// SIGTERM, SIGINT and SIGHUP (the session or terminal going away) end the process through the ordinary quit, so
// the termination steps run and every pending write reaches the disk.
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
    sigaction(SIGHUP, &action, nullptr);
}

// Qt Quick draws with OpenGL unless told otherwise, and the driver with its buffers costs about 50 MB for a panel
// of rounded rectangles and text. The software renderer draws it just as well. A backend the user chose wins.
void chooseSceneGraphBackend() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// Without a display the toolkit aborts with advice to reinstall; say what is missing instead. Only the X11
// platform is checked: another one asked for explicitly (offscreen, for instance) brings its own.
bool reportMissingDisplay() {
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb"))
        return false;
    const QString problem = platform::linux_::x11DisplayProblem();
    if (problem.isEmpty())
        return false;
    std::fprintf(stderr, "Stowly needs an X11 display: %s\n", qPrintable(problem));
    return true;
}

// One Stowly per user and display: two would each write their own notes over the other's. A later start asks the
// running one to open its panel and ends; the exit status to end with is returned then.
std::optional<int> takeTheInstancePlace(std::unique_ptr<platform::linux_::InstanceGuard>& guard) {
    using platform::linux_::InstanceGuard;
    guard = InstanceGuard::forThisDisplay();
    switch (guard->claim()) {
    case InstanceGuard::Claim::claimed:
        return std::nullopt;
    case InstanceGuard::Claim::heldByAnother:
        if (guard->askHolderToShow())
            return 0;
        std::fprintf(stderr, "Stowly is already running on this display but did not answer: %s\n",
                     qPrintable(guard->errorString()));
        return 1;
    case InstanceGuard::Claim::failed:
        break;
    }
    std::fprintf(stderr, "Stowly: cannot make sure it runs only once on this display (%s); starting anyway.\n",
                 qPrintable(guard->errorString()));
    guard.reset();
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // Large blocks (pictures being decoded, clipboard transfers) go back to the system as soon as they are freed.
    // Left to itself, glibc raises this threshold after freeing the first such block and keeps the later ones in
    // the heaps of the threads that made them, whose free tops even malloc_trim cannot hand back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (reportMissingDisplay())
        return 1;
    chooseSceneGraphBackend();
    platform::linux_::avoidSessionBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stowly"));
    QApplication::setOrganizationName(QStringLiteral("Stowly"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<platform::linux_::InstanceGuard> instance;
    if (const auto exitCode = takeTheInstancePlace(instance))
        return *exitCode;
    quitOnSignals(app);
    registerStowlyQmlModule();

    static platform::linux_::QtClock clock;
    // Not static: the store writes what is still unsaved when it goes, which needs the application still there.
    platform::linux_::SqliteUserDefaults defaults(clock);
    static platform::linux_::TrayStatusItem statusItem;
    static platform::linux_::QtScreens screens;
    static platform::linux_::QtPasteboard pasteboard;
    static platform::linux_::X11Workspace workspace;
    static platform::linux_::PosixFolderContents folderContents;
    static platform::linux_::InotifyFolderWatcher folderWatcher;
    static platform::linux_::XdgScreenshotPreferences screenshotPreferences;
    static platform::linux_::ThemeFileIcons fileIcons;
    static platform::linux_::PulseAudioPermissions permissions;
    static platform::linux_::PulseAudioCapture microphone(platform::linux_::PulseAudioCapture::defaultSource);
    // One speech model for the process; it loads when dictation first asks for it.
    static platform::linux_::PocketsphinxModel speechModel;
    static platform::linux_::PocketsphinxTranscriptionLoader transcriptionLoader(speechModel);
    static platform::linux_::PocketsphinxSpeechRecognizers speechRecognizers(speechModel);
    // The note recorder's inputs, its own and not dictation's: the two record at the same time.
    static platform::linux_::PulseAudioCapture noteMicrophone(platform::linux_::PulseAudioCapture::defaultSource);
    static platform::linux_::PulseAudioSystemCapture systemAudio;
    static platform::linux_::XTestKeystrokes keystrokes;
    static platform::linux_::XTestAccessibilityTrust accessibilityTrust;
    platform::Services services;
    services.clock = &clock;
    services.defaults = &defaults;
    services.statusItem = &statusItem;
    services.screens = &screens;
    services.pasteboard = &pasteboard;
    services.workspace = &workspace;
    services.folderContents = &folderContents;
    services.folderWatcher = &folderWatcher;
    services.screenshotPreferences = &screenshotPreferences;
    services.fileIcons = &fileIcons;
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
    FileShelfManager& fileShelf = FileShelfManager::shared();
    NotesManager& notes = NotesManager::shared();
    notices.tell(StorageNotices::unreadableNotesText(notes, defaults.location()));
    PanelState panelState(clock, notes);
    FileActions fileActions(workspace);
    // The one notification centre: the recorder, the panel, the notch and the tab views post and observe here.
    NotificationCenter notificationCenter;
    NoteRecordingManager recorder(
        notes, notificationCenter,
        NoteRecordingManager::Seams{clock, permissions, speechRecognizers, noteMicrophone, systemAudio});
    static platform::linux_::X11KeyMonitor keyMonitor;
    // Nothing reads or watches the Downloads folder before the Shelf tab first shows it.
    Lazy<DownloadsManager> downloads([] { return &DownloadsManager::shared(); });
    // The dictation controller is made at its first use: the push-to-talk key, the Voice tab, the settings window
    // or the cancel at quit.
    Lazy<DictationManager> dictation([] { return &DictationManager::shared(); });
    // Made at the last step of start-up, after the panel and the notch.
    Lazy<ScreenshotManager> screenshots([] { return &ScreenshotManager::shared(); });
    TabManagers tabManagers;
    tabManagers.talkKeyLabel = keyMonitor.talkKeyLabel();
    tabManagers.clipboard = &clipboard;
    tabManagers.notes = &notes;
    tabManagers.noteRecorder = &recorder;
    tabManagers.fileActions = &fileActions;
    tabManagers.dictation = &dictation;
    tabManagers.screenshots = &screenshots;
    tabManagers.fileShelf = &fileShelf;
    tabManagers.downloads = &downloads;

    // What is dropped on the panel (and on the notch), read as X11 applications offer it.
    const DropHandler dropIntake = [&](const QMimeData* data) {
        const platform::linux_::MimeDropData drop(data);
        return handleDrop(drop, fileShelf, clipboard);
    };

    AppDelegate::Subsystems subsystems;
    subsystems.makePanel = [&] {
        auto made = std::make_unique<DropdownPanel>(clock, panelState, notificationCenter, tabManagers);
        made->setDropHandler(dropIntake);
        return made;
    };
    // The notch follows the pointer through raw pointer events; without them (it says why on standard error) the
    // pill stays at rest and opens nothing.
    static platform::linux_::X11PointerMonitor pointerMonitor;
    static platform::linux_::QtFrameClock frameClock;
    pointerMonitor.start();
    subsystems.pointerMonitor = &pointerMonitor;
    subsystems.clock = &clock;
    subsystems.makeNotchWindow = [&](std::function<void()> onHover) {
        auto notch = std::make_unique<NotchWindow>(NotchWindow::Seams{screens, pointerMonitor, frameClock}, panelState,
                                                   notificationCenter, std::move(onHover));
        notch->setClipboard(&clipboard);
        notch->setShelf(&fileShelf);
        notch->setScreenshots(&screenshots);
        notch->setDropHandler(dropIntake);
        return notch;
    };
    // The last step of start-up: the screenshot folder starts being watched and listed; its pictures are read in
    // the background and come in after start-up.
    subsystems.makeScreenshotList = [&] { screenshots.get(); };
    subsystems.startClipboardMonitoring = [&] { clipboard.startMonitoring(); };
    subsystems.stopClipboardMonitoring = [&] { clipboard.stopMonitoring(); };
    subsystems.cancelDictation = [&] { dictation.get()->cancelDictation(); };
    subsystems.beginDictation = [&] { dictation.get()->beginDictation(); };
    subsystems.endDictation = [&] { dictation.get()->endDictation(); };
    // Without the keyboard monitor it says why on standard error; the panel and the status icon work without it.
    if (keyMonitor.start())
        subsystems.keyMonitor = &keyMonitor;
    // Made at its first opening and kept; building it may be the dictation controller's first use.
    SettingsWindowController settingsWindow(settings, dictation, accessibilityTrust, screens,
                                            keyMonitor.talkKeyLabel());
    subsystems.openSettings = [&](std::function<void(bool)> onShowNotchChanged) {
        settingsWindow.show(std::move(onShowNotchChanged));
    };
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
    if (instance) {
        QObject::connect(instance.get(), &platform::linux_::InstanceGuard::showRequested, &delegate, [&] {
            if (statusItem.buttonGeometry())
                delegate.showPanelBelowStatusItem();
            else
                delegate.showPanelAtTopOfMainScreen();
        });
    }

    // Everything typed or changed that waits for a coalesced write, however the process ends.
    const auto writePending = [&] {
        // A recording under way ends here with what was heard so far on its note.
        recorder.finishNow();
        if (notes.hasPendingSave())
            notes.save();
        defaults.sync();
    };
    platform::linux_::DisplayLossExit displayLossExit(writePending);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&] {
        delegate.applicationWillTerminate();
        // Cut short a picture still being decoded, rather than end the process under it or wait for it.
        if (ScreenshotManager* made = screenshots.ifMade())
            made->stopReading();
        writePending();
    });

    return QApplication::exec();
}

} // namespace StowlyApp
