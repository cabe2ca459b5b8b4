#pragma once

#include <QObject>

#include <functional>

namespace platform {
class StatusItem;
struct StatusClick;
} // namespace platform

// The status icon and its menu. A left click toggles the panel; a right click or a Control-click opens the menu:
// "Open Stowly" or "Hide Stowly", "Settings..." and "Quit Stowly". What the clicks and items ask for is said by
// the signals; the menu's first item reads the panel's visibility from `isPanelVisible`.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    StatusMenu(platform::StatusItem& statusItem, std::function<bool()> isPanelVisible, QObject* parent = nullptr);

    // Puts the icon up; the first step of start-up.
    void show();

signals:
    void togglePanelRequested();
    void settingsRequested();
    void quitRequested();

private:
    void statusItemClicked(const platform::StatusClick& click);
    void showStatusMenu();

    platform::StatusItem& m_statusItem;
    std::function<bool()> m_isPanelVisible;
};
