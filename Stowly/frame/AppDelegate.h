#pragma once

#include "frame/AppSubsystems.h"
#include "frame/GlobalKeys.h"
#include "frame/NotchHover.h"
#include "frame/PanelWindow.h"
#include "frame/StatusMenu.h"

#include <QObject>

#include <memory>

class SettingsManager;
namespace platform {
class Clock;
class KeyMonitor;
class PointerMonitor;
class Screens;
class StatusItem;
} // namespace platform

// Builds the whole user interface at launch and owns it: the drop-down panel and where it opens, the status item and
// its menu (StatusMenu), the toggle and push-to-talk keys (GlobalKeys) and the notch with the panel it opens
// (NotchHover); and it runs the start-up and termination of the other subsystems.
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

    void togglePanel();
    void showPanelBelowStatusItem();
    // Without a tray there is no icon to hang the panel from: it opens centred at the top of the main screen.
    void showPanelAtTopOfMainScreen();

    PanelWindow* panel() const { return m_panel.get(); }
    GlobalKeys& keys() { return m_keys; }
    NotchHover& notchHover() { return m_notchHover; }

private:
    void setupPanel();
    void panelDidResignKey();
    void panelDidBecomeKey();
    void openSettings();

    platform::StatusItem& m_statusItem;
    platform::Screens& m_screens;
    SettingsManager& m_settings;
    AppSubsystems& m_subsystems;
    std::unique_ptr<PanelWindow> m_panel;
    // After the panel: each may still reach it while it goes.
    StatusMenu m_statusMenu;
    GlobalKeys m_keys;
    NotchHover m_notchHover;
};
