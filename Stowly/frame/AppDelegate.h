#pragma once

#include "frame/AppSubsystems.h"
#include "frame/PanelWindow.h"
#include "platform/KeyMonitor.h"
#include "platform/PointerMonitor.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class NotchWindow;
class SettingsManager;
namespace platform {
class Clock;
class Screens;
class Timer;
class StatusItem;
struct StatusClick;
} // namespace platform

// Builds the whole user interface at launch and owns it: the status item and its menu, the drop-down panel and
// its placement, and the start-up and termination of the other subsystems.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The services the delegate watches and places windows with. The key monitor, the pointer monitor and the clock
    // may be absent: without the key monitor neither the toggle key nor push-to-talk is watched; without the pointer
    // monitor or the clock a panel opened from the notch stays open like any other.
    struct Seams {
        platform::StatusItem& statusItem;
        platform::Screens& screens;
        platform::KeyMonitor* keyMonitor = nullptr;
        platform::PointerMonitor* pointerMonitor = nullptr;
        platform::Clock* clock = nullptr;
    };

    AppDelegate(Seams seams, SettingsManager& settings, AppSubsystems& subsystems, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    void statusItemClicked(const platform::StatusClick& click);
    void showStatusMenu();
    void togglePanel();
    void showPanelBelowStatusItem();
    // Without a tray there is no icon to hang the panel from: it opens centred at the top of the main screen.
    void showPanelAtTopOfMainScreen();
    void togglePanelFromMenu();
    void openSettings();
    void quitApp();

    void setupPanel();
    void panelDidResignKey();
    void panelDidBecomeKey();

    void setupHotkey();
    void handleHotkey(const platform::KeyMonitor::KeyEvent& event);
    void setupFunctionKeyMonitors();
    void handleFunctionKeyFlags(const platform::KeyMonitor::KeyEvent& event);
    void removeFunctionKeyMonitors();
    bool isFunctionKeyDown() const { return m_isFunctionKeyDown; }

    // The notch overlay and the panel it opens.
    static constexpr double hoverMargin = 15.0;
    static constexpr double hoverHideDelay = 0.06;
    void setupNotchWindow();
    // The settings window's notch switch, after it stored the new value: makes the notch window or takes it
    // away. The one place the switch reaches; it does not write the setting itself.
    void setNotchWindowEnabled(bool enabled);
    void notchHovered();
    void showPanelBelowNotch();
    void checkHoverExit();
    void hoverHideTimerFired();
    void stopHoverTracking();

    PanelWindow* panel() const { return m_panel.get(); }
    NotchWindow* notchWindow() const { return m_notchWindow.get(); }
    bool panelOpenedViaHover() const { return m_panelOpenedViaHover; }
    bool isHoverHidePending() const { return m_hoverHideTimer != nullptr; }
    bool isTrackingHover() const { return m_hoverGlobalMonitor || m_hoverLocalMonitor; }

private:
    void collapseNotchPill();
    bool pointerIsNearNotchOrPanel() const;

    platform::StatusItem& m_statusItem;
    platform::Screens& m_screens;
    platform::KeyMonitor* m_keyMonitor;
    platform::PointerMonitor* m_pointerMonitor;
    platform::Clock* m_clock;
    SettingsManager& m_settings;
    AppSubsystems& m_subsystems;
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<NotchWindow> m_notchWindow;
    std::unique_ptr<platform::Timer> m_hoverHideTimer;
    std::unique_ptr<platform::PointerMonitor::Monitor> m_hoverGlobalMonitor;
    std::unique_ptr<platform::PointerMonitor::Monitor> m_hoverLocalMonitor;
    bool m_panelOpenedViaHover = false;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_hotkeyMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyGlobalMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyLocalMonitor;
    bool m_isFunctionKeyDown = false;
};
