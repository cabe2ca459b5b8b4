#pragma once

#include "frame/PanelWindow.h"
#include "platform/KeyMonitor.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class SettingsManager;
namespace platform {
class Screens;
class StatusItem;
struct StatusClick;
} // namespace platform

// Builds the whole user interface at launch and owns it: the status item and its menu, the drop-down panel and
// its placement, and the start-up and termination of the other subsystems.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate starts and stops in other subsystems. Each is optional: an absent one is skipped.
    struct Subsystems {
        std::function<std::unique_ptr<PanelWindow>()> makePanel;
        std::function<void()> startClipboardMonitoring;
        std::function<void()> stopClipboardMonitoring;
        std::function<void()> cancelDictation;
        // Push-to-talk: the key going down and up.
        std::function<void()> beginDictation;
        std::function<void()> endDictation;
        // The toggle key and the push-to-talk key; without one neither is watched.
        platform::KeyMonitor* keyMonitor = nullptr;
        std::function<void()> makeScreenshotList;
        // Opens the settings window; the window reports each change of the notch setting to the given callback.
        std::function<void(std::function<void(bool showNotch)> onShowNotchChanged)> openSettings;
        std::function<void()> quit;
    };

    AppDelegate(platform::StatusItem& statusItem, platform::Screens& screens, SettingsManager& settings,
                Subsystems subsystems, QObject* parent = nullptr);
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

    // Notch overlay: its own work fills these in.
    void setupNotchWindow();
    void stopHoverTracking();
    // The settings window's notch switch, after it stored the new value: makes or removes the notch window. The
    // one place the switch reaches; it does not write the setting itself.
    void setNotchWindowEnabled(bool enabled);

    PanelWindow* panel() const { return m_panel.get(); }
    bool panelOpenedViaHover() const { return m_panelOpenedViaHover; }

private:
    platform::StatusItem& m_statusItem;
    platform::Screens& m_screens;
    SettingsManager& m_settings;
    Subsystems m_subsystems;
    std::unique_ptr<PanelWindow> m_panel;
    bool m_panelOpenedViaHover = false;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_hotkeyMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyGlobalMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyLocalMonitor;
    bool m_isFunctionKeyDown = false;
};
