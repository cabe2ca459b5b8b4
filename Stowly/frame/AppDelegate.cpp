#include "frame/AppDelegate.h"

#include "base/SettingsManager.h"
#include "notch/NotchWindow.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"

#include <QPointer>

#include <algorithm>

AppDelegate::AppDelegate(Seams seams, SettingsManager& settings, AppSubsystems& subsystems, QObject* parent)
    : QObject(parent), m_statusItem(seams.statusItem), m_screens(seams.screens), m_settings(settings),
      m_subsystems(subsystems), m_statusMenu(seams.statusItem, [this] { return m_panel && m_panel->isVisible(); }),
      m_keys(seams.keyMonitor),
      m_notchHover(NotchHover::Seams{seams.screens, seams.pointerMonitor, seams.clock},
                   NotchHover::Owner{[this] { return m_panel.get(); },
                                     [this](std::function<void()> onHover) {
                                         return m_subsystems.makeNotchWindow(std::move(onHover));
                                     }}) {
    connect(&m_statusMenu, &StatusMenu::togglePanelRequested, this, &AppDelegate::togglePanel);
    connect(&m_statusMenu, &StatusMenu::settingsRequested, this, &AppDelegate::openSettings);
    connect(&m_statusMenu, &StatusMenu::quitRequested, this, [this] { m_subsystems.quit(); });
    connect(&m_keys, &GlobalKeys::togglePanelRequested, this, &AppDelegate::togglePanel);
    connect(&m_keys, &GlobalKeys::talkKeyPressed, this, [this] { m_subsystems.beginDictation(); });
    connect(&m_keys, &GlobalKeys::talkKeyReleased, this, [this] { m_subsystems.endDictation(); });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    m_statusMenu.show();
    setupPanel();
    if (m_settings.showNotch())
        m_notchHover.setupNotchWindow();
    m_keys.setupHotkey();
    m_keys.setupFunctionKeyMonitors();
    m_subsystems.startSubsystems();
}

void AppDelegate::applicationWillTerminate() {
    m_keys.removeFunctionKeyMonitors();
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

void AppDelegate::togglePanel() {
    if (!m_panel)
        return;
    if (!m_panel->isVisible()) {
        m_notchHover.forgetHoverOpening();
        showPanelBelowStatusItem();
        return;
    }
    m_panel->hideAnimated();
    m_notchHover.endHoverOpening();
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

void AppDelegate::openSettings() {
    QPointer<AppDelegate> self(this);
    m_subsystems.openSettings([self](bool showNotch) {
        if (self)
            self->m_notchHover.setNotchWindowEnabled(showNotch);
    });
}

void AppDelegate::panelDidResignKey() {
    if (m_panel && m_panel->isVisible())
        return;
    m_notchHover.endHoverOpening();
}

void AppDelegate::panelDidBecomeKey() {
    // Pinned: from now on the panel hides only by the toggle or by losing the focus.
    if (m_notchHover.panelOpenedViaHover())
        m_notchHover.endHoverOpening();
}
