#include "frame/AppDelegate.h"

#include "frame/SettingsManager.h"
#include "frame/Symbols.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"

#include <algorithm>

AppDelegate::AppDelegate(platform::StatusItem& statusItem, platform::Screens& screens, SettingsManager& settings,
                         Subsystems subsystems, QObject* parent)
    : QObject(parent), m_statusItem(statusItem), m_screens(screens), m_settings(settings),
      m_subsystems(std::move(subsystems)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    QPointer<AppDelegate> self(this);
    m_statusItem.show({Symbols::fontFamily(), Symbols::glyph(QStringLiteral("tray"))}, QStringLiteral("Stowly"),
                      [self](const platform::StatusClick& click) {
                          if (self)
                              self->statusItemClicked(click);
                      });
    setupPanel();
    if (m_settings.showNotch())
        setupNotchWindow();
    setupHotkey();
    setupFunctionKeyMonitors();
    if (m_subsystems.startClipboardMonitoring)
        m_subsystems.startClipboardMonitoring();
    if (m_subsystems.makeScreenshotList)
        m_subsystems.makeScreenshotList();
}

void AppDelegate::applicationWillTerminate() {
    removeFunctionKeyMonitors();
    if (m_subsystems.cancelDictation)
        m_subsystems.cancelDictation();
    if (m_subsystems.stopClipboardMonitoring)
        m_subsystems.stopClipboardMonitoring();
}

void AppDelegate::setupPanel() {
    if (!m_subsystems.makePanel)
        return;
    m_panel = m_subsystems.makePanel();
    if (!m_panel)
        return;
    // Direct connections: the reactions run inside the call that changed the key status, which the notch
    // opening relies on.
    connect(m_panel.get(), &PanelWindow::didResignKey, this, &AppDelegate::panelDidResignKey, Qt::DirectConnection);
    connect(m_panel.get(), &PanelWindow::didBecomeKey, this, &AppDelegate::panelDidBecomeKey, Qt::DirectConnection);
}

void AppDelegate::statusItemClicked(const platform::StatusClick& click) {
    if (click.button == platform::StatusClick::Button::right || click.modifiers.testFlag(Qt::ControlModifier))
        showStatusMenu();
    else
        togglePanel();
}

void AppDelegate::showStatusMenu() {
    QPointer<AppDelegate> self(this);
    auto guarded = [self](void (AppDelegate::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    const bool visible = m_panel && m_panel->isVisible();
    m_statusItem.popUpMenu({
        {visible ? QStringLiteral("Hide Stowly") : QStringLiteral("Open Stowly"),
         {},
         guarded(&AppDelegate::togglePanelFromMenu)},
        {},
        {QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), guarded(&AppDelegate::openSettings)},
        {},
        {QStringLiteral("Quit Stowly"), QKeySequence(Qt::CTRL | Qt::Key_Q), guarded(&AppDelegate::quitApp)},
    });
}

void AppDelegate::togglePanelFromMenu() {
    togglePanel();
}

void AppDelegate::openSettings() {
    if (!m_subsystems.openSettings)
        return;
    QPointer<AppDelegate> self(this);
    m_subsystems.openSettings([self](bool showNotch) {
        if (self)
            self->setNotchWindowEnabled(showNotch);
    });
}

void AppDelegate::quitApp() {
    if (m_subsystems.quit)
        m_subsystems.quit();
}

void AppDelegate::togglePanel() {
    if (!m_panel)
        return;
    if (!m_panel->isVisible()) {
        m_panelOpenedViaHover = false;
        showPanelBelowStatusItem();
        return;
    }
    m_panel->hideAnimated();
    m_panelOpenedViaHover = false;
    stopHoverTracking();
}

void AppDelegate::showPanelBelowStatusItem() {
    if (!m_panel)
        return;
    const auto button = m_statusItem.buttonGeometry();
    if (!button)
        return;
    if (const auto visible = m_screens.mainScreenVisibleFrame()) {
        const QRect current = m_panel->frame();
        const int w = current.width();
        const int h = current.height();
        // Kept inside the visible frame: a tray in a screen corner would otherwise push part of the panel off it.
        const int x = std::clamp(button->x() + button->width() / 2 - w / 2, visible->x(),
                                 std::max(visible->x(), visible->right() + 1 - w));
        // The panel hangs from the top of the visible frame. A tray at the bottom of the screen (common on Linux)
        // gets the panel standing on the bottom edge instead, next to the icon.
        const bool trayAtBottom = button->y() + button->height() / 2 > visible->y() + visible->height() / 2;
        const int y = trayAtBottom ? visible->y() + visible->height() - h : visible->y();
        m_panel->setExpandedFrame(QRect(x, y, w, h));
    }
    m_panel->showAnimated();
}

void AppDelegate::showPanelAtTopOfMainScreen() {
    const auto visible = m_screens.mainScreenVisibleFrame();
    if (!m_panel || !visible)
        return;
    const QRect current = m_panel->frame();
    m_panel->setExpandedFrame(QRect(visible->x() + visible->width() / 2 - current.width() / 2, visible->y(),
                                    current.width(), current.height()));
    m_panel->showAnimated();
}

void AppDelegate::panelDidResignKey() {
    if (m_panel && m_panel->isVisible())
        return;
    m_panelOpenedViaHover = false;
    stopHoverTracking();
}

void AppDelegate::panelDidBecomeKey() {
    if (!m_panelOpenedViaHover)
        return;
    m_panelOpenedViaHover = false;
    stopHoverTracking();
}

void AppDelegate::setupHotkey() {
    if (!m_subsystems.keyMonitor)
        return;
    // Global only: in Stowly's own windows the key is typed like any other (into the panel it makes a quick note).
    QPointer<AppDelegate> self(this);
    m_hotkeyMonitor = m_subsystems.keyMonitor->addKeyDownMonitor(platform::KeyMonitor::Scope::global,
                                                                 [self](const platform::KeyMonitor::KeyEvent& event) {
                                                                     if (self)
                                                                         self->handleHotkey(event);
                                                                 });
}

void AppDelegate::handleHotkey(const platform::KeyMonitor::KeyEvent& event) {
    // Every modifier but the function flag stops the key.
    constexpr quint32 blockingModifiers = 0xFF7F0000;
    if (event.keyCode != platform::KeyMonitor::toggleKeyCode || (event.modifierFlags & blockingModifiers) != 0)
        return;
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->togglePanel();
        },
        Qt::QueuedConnection);
}

void AppDelegate::setupFunctionKeyMonitors() {
    if (!m_subsystems.keyMonitor)
        return;
    QPointer<AppDelegate> self(this);
    m_functionKeyGlobalMonitor = m_subsystems.keyMonitor->addFlagsChangedMonitor(
        platform::KeyMonitor::Scope::global, [self](const platform::KeyMonitor::KeyEvent& event) {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, event] {
                    if (self)
                        self->handleFunctionKeyFlags(event);
                },
                Qt::QueuedConnection);
        });
    m_functionKeyLocalMonitor = m_subsystems.keyMonitor->addFlagsChangedMonitor(
        platform::KeyMonitor::Scope::local, [self](const platform::KeyMonitor::KeyEvent& event) {
            if (self)
                self->handleFunctionKeyFlags(event);
        });
}

void AppDelegate::handleFunctionKeyFlags(const platform::KeyMonitor::KeyEvent& event) {
    // The state is compared, not the event's origin: a press seen by one monitor and its release seen by the other
    // make one dictation, and a repeated report changes nothing.
    const bool down = (event.modifierFlags & platform::KeyMonitor::functionFlag) != 0;
    if (down == m_isFunctionKeyDown)
        return;
    m_isFunctionKeyDown = down;
    const auto& act = down ? m_subsystems.beginDictation : m_subsystems.endDictation;
    if (act)
        act();
}

void AppDelegate::removeFunctionKeyMonitors() {
    m_functionKeyGlobalMonitor.reset();
    m_functionKeyLocalMonitor.reset();
    m_isFunctionKeyDown = false;
}

void AppDelegate::setupNotchWindow() {}
void AppDelegate::stopHoverTracking() {}
void AppDelegate::setNotchWindowEnabled(bool) {}
