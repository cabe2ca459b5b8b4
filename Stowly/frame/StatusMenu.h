#pragma once

#include <QObject>

class AppDelegate;
class AppSubsystems;
namespace platform {
class StatusItem;
struct StatusClick;
} // namespace platform

// The status icon and its menu. A left click toggles the panel; a right click or a Control-click opens the menu:
// "Open Stowly" or "Hide Stowly", "Settings..." and "Quit Stowly".
class StatusMenu : public QObject {
    Q_OBJECT
public:
    StatusMenu(platform::StatusItem& statusItem, AppDelegate& delegate, AppSubsystems& subsystems,
               QObject* parent = nullptr);

    // Puts the icon up; the first step of start-up.
    void show();
    void statusItemClicked(const platform::StatusClick& click);
    void showStatusMenu();
    void togglePanelFromMenu();
    void openSettings();
    void quitApp();

private:
    platform::StatusItem& m_statusItem;
    AppDelegate& m_delegate;
    AppSubsystems& m_subsystems;
};
