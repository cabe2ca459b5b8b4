#include "StowlyApp.h"

#include "frame/DropdownPanel.h"
#include "files/ThumbnailCache.h"
#include "frame/QmlModule.h"
#include "notch/DropIntake.h"
#include "notch/NotchWindow.h"
#include "platform/linux/MimeDropData.h"
#include "platform/linux/SessionBus.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

namespace {

// Managers reach the views as properties; none of them is the views' to delete.
template <typename T> T* keptByTheApplication(T* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace

int StowlyApp::main(int argc, char** argv) {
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
    std::unique_ptr<platform::linux_::StoreLock> store;
    if (const auto exitCode = takeTheStore(store))
        return *exitCode;
    registerStowlyQmlModule();
    StowlyApp stowly(instance.get());
    return QApplication::exec();
}

// Qt Quick draws with OpenGL unless told otherwise, and the driver with its buffers costs about 50 MB for a panel
// of rounded rectangles and text. The software renderer draws it just as well. A backend the user chose wins.
void StowlyApp::chooseSceneGraphBackend() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// Only the X11 platform is checked: another one asked for explicitly (offscreen, for instance) brings its own.
bool StowlyApp::reportMissingDisplay() {
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb"))
        return false;
    const QString problem = platform::linux_::x11DisplayProblem();
    if (problem.isEmpty())
        return false;
    std::fprintf(stderr, "Stowly needs an X11 display: %s\n", qPrintable(problem));
    return true;
}

// Two would each write their own notes over the other's. A later start asks the running one to open its panel and
// ends.
std::optional<int> StowlyApp::takeTheInstancePlace(std::unique_ptr<platform::linux_::InstanceGuard>& guard) {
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

// The store is the user's, and a second session of the user (another display, a remote desktop) would write its own
// notes over the first one's. A start that finds the store in use says so, where the user sees it, and ends before
// it reads or writes anything.
std::optional<int> StowlyApp::takeTheStore(std::unique_ptr<platform::linux_::StoreLock>& lock) {
    using platform::linux_::StoreLock;
    const QString folder = platform::linux_::SqliteUserDefaults::defaultFolder();
    lock = std::make_unique<StoreLock>(folder, QString::fromLocal8Bit(qgetenv("DISPLAY")));
    switch (lock->outcome()) {
    case StoreLock::Outcome::taken:
        return std::nullopt;
    case StoreLock::Outcome::heldByAnother: {
        const QString who = lock->holder().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(lock->holder());
        const QString message =
            QStringLiteral("Stowly is already running for this user%1, and only one Stowly at a time can use the notes "
                           "and settings in %2. This one ends without changing anything: quit Stowly there to use it "
                           "here.")
                .arg(who, QDir::toNativeSeparators(folder));
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::fflush(stderr);
        QMessageBox::warning(nullptr, QStringLiteral("Stowly"), message);
        return 1;
    }
    case StoreLock::Outcome::failed:
        break;
    }
    std::fprintf(stderr, "Stowly: cannot make sure no other Stowly uses its settings store (%s); starting anyway.\n",
                 qPrintable(lock->error()));
    lock.reset();
    return std::nullopt;
}

StowlyApp::StowlyApp(platform::linux_::InstanceGuard* instance) {
    keptByTheApplication(&m_settings);
    keptByTheApplication(&m_clipboard);
    keptByTheApplication(&m_fileShelf);
    keptByTheApplication(&m_notes);
    // Beside the store: the audio a recording hears waits there until it is transcribed, and a recording the process
    // ended before that leaves it there for the next start (which finds it before anything records).
    m_notes.setRecordingAudioFolder(QFileInfo(m_defaults.location()).dir().filePath(QStringLiteral("Recording audio")));
    m_notices.tell(StorageNotices::unreadableNotesText(m_notes, m_defaults.location()));
    connect(&m_noteRecorder, &NoteRecordingManager::recoveryNotice, &m_notices, &StorageNotices::tell);
    m_pointerMonitor.start();

    // SIGTERM, SIGINT and SIGHUP end the process through the ordinary quit, so the termination steps run and every
    // pending write reaches the disk.
    connect(&m_terminationSignals, &platform::linux_::TerminationSignals::received, qApp, &QCoreApplication::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &StowlyApp::terminate);
    if (instance)
        connect(instance, &platform::linux_::InstanceGuard::showRequested, this, &StowlyApp::showPanelOnRequest);
    QTimer::singleShot(0, this, &StowlyApp::finishLaunching);
}

StowlyApp::~StowlyApp() {
    // Work still running in the background (a model loading, a clipboard read) uses the services below: it ends
    // before they go.
    QThreadPool::globalInstance()->waitForDone();
}

void StowlyApp::finishLaunching() {
    m_delegate.applicationDidFinishLaunching();
    if (!m_statusItem.isTrayAvailable()) {
        std::fputs("Stowly: no system tray is available, so the status icon cannot be shown. The panel opens "
                   "once now; Stowly keeps running and its icon appears when a tray starts.\n",
                   stderr);
        m_delegate.showPanelAtTopOfMainScreen();
    }
}

void StowlyApp::showPanelOnRequest() {
    if (m_statusItem.buttonGeometry())
        m_delegate.showPanelBelowStatusItem();
    else
        m_delegate.showPanelAtTopOfMainScreen();
}

void StowlyApp::terminate() {
    m_delegate.applicationWillTerminate();
    // Cut short a picture still being decoded, rather than end the process under it or wait for it.
    if (ScreenshotManager* made = m_screenshots.ifMade())
        made->stopReading();
    writePending();
}

void StowlyApp::writePending() {
    // A recording under way ends here with what was heard so far on its note.
    m_noteRecorder.finishNow();
    if (m_notes.hasPendingSave())
        m_notes.save();
    m_defaults.sync();
}

bool StowlyApp::takeDrop(const QMimeData* data) {
    const platform::linux_::MimeDropData drop(data);
    // What a drop leaves out is said where the user sees it, in the tray, as well as on standard error.
    return handleDrop(drop, m_fileShelf, m_clipboard,
                      [this](const QString& message) { m_notices.tell(QStringLiteral("Stowly: ") + message); });
}

TabManagers StowlyApp::tabManagers() {
    TabManagers managers;
    managers.talkKeyLabel = m_keyMonitor.talkKeyLabel();
    managers.clipboard = &m_clipboard;
    managers.notes = &m_notes;
    managers.noteRecorder = &m_noteRecorder;
    managers.noteClipboard = &m_noteClipboard;
    managers.fileActions = &m_fileActions;
    managers.dictation = &m_dictation;
    managers.screenshots = &m_screenshots;
    managers.fileShelf = &m_fileShelf;
    managers.downloads = &m_downloads;
    return managers;
}

DownloadsManager* StowlyApp::makeDownloads() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    m_downloadsMade = std::make_unique<DownloadsManager>(m_folderContents, m_folderWatcher, m_fileIcons,
                                                         folder.isEmpty() ? std::nullopt : std::optional(folder));
    return keptByTheApplication(m_downloadsMade.get());
}

DictationManager* StowlyApp::makeDictation() {
    m_dictationMade = std::make_unique<DictationManager>(
        m_defaults, m_clock, m_pasteboard, m_clipboard, m_workspace, m_permissions, m_microphone,
        DictationManager::Delivery{m_dictationModel, m_keystrokes, m_accessibilityTrust});
    return keptByTheApplication(m_dictationMade.get());
}

ScreenshotManager* StowlyApp::makeScreenshots() {
    // Without the cache every start reads every screenshot again: said once a run, where storage troubles are.
    if (const auto why = ThumbnailCache::forUser().whyUnwritable(ThumbnailCache::Flavor::large))
        m_notices.tell(StorageNotices::unusableThumbnailCacheText(*why));
    m_screenshotsMade =
        std::make_unique<ScreenshotManager>(m_folderWatcher, m_screenshotPreferences, m_pasteboard, m_clock);
    return keptByTheApplication(m_screenshotsMade.get());
}

std::unique_ptr<PanelWindow> StowlyApp::makePanel() {
    auto made = std::make_unique<DropdownPanel>(m_clock, m_panelState, m_notificationCenter, tabManagers());
    made->setDropHandler([this](const QMimeData* data) { return takeDrop(data); });
    return made;
}

std::unique_ptr<NotchWindow> StowlyApp::makeNotchWindow(std::function<void()> onHover) {
    auto notch =
        std::make_unique<NotchWindow>(NotchWindow::Seams{m_screens, m_pointerMonitor, m_frameClock}, notchWindowView(),
                                      m_panelState, m_notificationCenter, std::move(onHover));
    notch->setClipboard(&m_clipboard);
    notch->setShelf(&m_fileShelf);
    notch->setScreenshots(&m_screenshots);
    notch->setDropHandler([this](const QMimeData* data) { return takeDrop(data); });
    return notch;
}

void StowlyApp::startSubsystems() {
    m_clipboard.startMonitoring();
    m_screenshots.get();
}

void StowlyApp::stopSubsystems() {
    m_dictation.get()->cancelDictation();
    m_clipboard.stopMonitoring();
}

void StowlyApp::beginDictation() {
    m_dictation.get()->beginDictation();
}

void StowlyApp::endDictation() {
    m_dictation.get()->endDictation();
}

void StowlyApp::openSettings(std::function<void(bool showNotch)> onShowNotchChanged) {
    m_settingsWindow.show(std::move(onShowNotchChanged));
}

void StowlyApp::quit() {
    QCoreApplication::quit();
}
