#include "frame/AppDelegate.h"

#include "base/SettingsManager.h"
#include "base/Symbols.h"
#include "notch/NotchWindow.h"
#include "platform/Clock.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"

#include <algorithm>
#include <cmath>

AppDelegate::AppDelegate(Seams seams, SettingsManager& settings, AppSubsystems& subsystems, QObject* parent)
    : QObject(parent), m_statusItem(seams.statusItem), m_screens(seams.screens), m_keyMonitor(seams.keyMonitor),
      m_pointerMonitor(seams.pointerMonitor), m_clock(seams.clock), m_settings(settings), m_subsystems(subsystems) {}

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
    m_subsystems.startSubsystems();
}

void AppDelegate::applicationWillTerminate() {
    removeFunctionKeyMonitors();
    m_subsystems.stopSubsystems();
}

void AppDelegate::setupPanel() {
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
    QPointer<AppDelegate> self(this);
    m_subsystems.openSettings([self](bool showNotch) {
        if (self)
            self->setNotchWindowEnabled(showNotch);
    });
}

void AppDelegate::quitApp() {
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
    collapseNotchPill();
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
    collapseNotchPill();
    m_panelOpenedViaHover = false;
    stopHoverTracking();
}

void AppDelegate::panelDidBecomeKey() {
    if (!m_panelOpenedViaHover)
        return;
    // Pinned: from now on the panel hides only by the toggle or by losing the focus.
    m_panelOpenedViaHover = false;
    stopHoverTracking();
    collapseNotchPill();
}

void AppDelegate::setupHotkey() {
    if (!m_keyMonitor)
        return;
    // Global only: in Stowly's own windows the key is typed like any other (into the panel it makes a quick note).
    QPointer<AppDelegate> self(this);
    m_hotkeyMonitor = m_keyMonitor->addKeyDownMonitor(platform::KeyMonitor::Scope::global,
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
    if (!m_keyMonitor)
        return;
    QPointer<AppDelegate> self(this);
    m_functionKeyGlobalMonitor = m_keyMonitor->addFlagsChangedMonitor(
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
    m_functionKeyLocalMonitor = m_keyMonitor->addFlagsChangedMonitor(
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
    if (down)
        m_subsystems.beginDictation();
    else
        m_subsystems.endDictation();
}

void AppDelegate::removeFunctionKeyMonitors() {
    m_functionKeyGlobalMonitor.reset();
    m_functionKeyLocalMonitor.reset();
    m_isFunctionKeyDown = false;
}

void AppDelegate::setupNotchWindow() {
    QPointer<AppDelegate> self(this);
    m_notchWindow.reset();
    m_notchWindow = m_subsystems.makeNotchWindow([self] {
        if (self)
            self->notchHovered();
    });
    if (!m_notchWindow)
        return;
    m_notchWindow->isPanelVisible = [self] { return self && self->m_panel && self->m_panel->isVisible(); };
}

void AppDelegate::setNotchWindowEnabled(bool enabled) {
    if (enabled) {
        if (!m_notchWindow)
            setupNotchWindow();
        return;
    }
    if (m_notchWindow)
        m_notchWindow->orderOut();
    m_notchWindow.reset();
}

void AppDelegate::collapseNotchPill() {
    if (!m_notchWindow || !m_notchWindow->isHovered())
        return;
    m_notchWindow->setHovered(false);
    m_notchWindow->animateHover(0);
}

void AppDelegate::notchHovered() {
    if (!m_panel || m_panel->isVisible())
        return;
    // The panel becomes key inside this call; a flag left from an earlier notch opening is cleared there, and
    // the flag set below leaves this opening unpinned.
    showPanelBelowNotch();
    m_panelOpenedViaHover = true;
    stopHoverTracking();
    if (!m_pointerMonitor)
        return;
    QPointer<AppDelegate> self(this);
    const auto check = [self](const QPoint&) {
        if (self)
            self->checkHoverExit();
    };
    m_hoverGlobalMonitor = m_pointerMonitor->addMoveMonitor(platform::PointerMonitor::Scope::global, check);
    m_hoverLocalMonitor = m_pointerMonitor->addMoveMonitor(platform::PointerMonitor::Scope::local, check);
}

void AppDelegate::showPanelBelowNotch() {
    const auto screen = m_screens.builtInScreenFrame();
    if (!screen || !m_panel)
        return;
    const QRect current = m_panel->frame();
    // Centred on the built-in screen, its top edge at the very top: the panel covers the top bar and the notch.
    const int x = int(std::lround(QRectF(*screen).center().x() - current.width() / 2.0));
    m_panel->setExpandedFrame(QRect(x, screen->top(), current.width(), current.height()));
    m_panel->showAnimated();
}

bool AppDelegate::pointerIsNearNotchOrPanel() const {
    const QPoint p = m_pointerMonitor->cursorPos();
    const int margin = int(hoverMargin);
    const auto widened = [margin](const QRect& r) { return r.adjusted(-margin, -margin, margin, margin); };
    const bool nearNotch = m_notchWindow && widened(m_notchWindow->frame()).contains(p);
    return nearNotch || widened(m_panel->frame()).contains(p);
}

void AppDelegate::checkHoverExit() {
    if (!m_panel || !m_panel->isVisible() || !m_panelOpenedViaHover || !m_pointerMonitor) {
        m_hoverHideTimer.reset();
        return;
    }
    if (pointerIsNearNotchOrPanel()) {
        m_hoverHideTimer.reset();
        return;
    }
    // A hide already pending keeps its time: it is not restarted by further moves outside.
    if (m_hoverHideTimer || !m_clock)
        return;
    QPointer<AppDelegate> self(this);
    m_hoverHideTimer = m_clock->schedule(hoverHideDelay, false, this, [self] {
        if (self)
            self->hoverHideTimerFired();
    });
}

void AppDelegate::hoverHideTimerFired() {
    if (!m_panel || !m_pointerMonitor) {
        m_hoverHideTimer.reset();
        return;
    }
    if (pointerIsNearNotchOrPanel()) {
        m_hoverHideTimer.reset();
        return;
    }
    m_panel->hideAnimated();
    collapseNotchPill();
    m_panelOpenedViaHover = false;
    stopHoverTracking();
}

void AppDelegate::stopHoverTracking() {
    m_hoverHideTimer.reset();
    m_hoverGlobalMonitor.reset();
    m_hoverLocalMonitor.reset();
}
