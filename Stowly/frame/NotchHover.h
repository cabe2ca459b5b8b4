#pragma once

#include "platform/PointerMonitor.h"

#include <QObject>

#include <functional>
#include <memory>

class NotchWindow;
class PanelWindow;
namespace platform {
class Clock;
class Screens;
class Timer;
} // namespace platform

// The notch overlay and the panel it opens: makes the notch window at launch when the setting is on and makes or
// drops it when the switch changes; opens the panel below the notch when the notch reports a hover; and hides a panel
// opened that way once the pointer has left both the notch and the panel.
class NotchHover : public QObject {
    Q_OBJECT
public:
    // Without the pointer monitor or the clock a panel opened from the notch stays open like any other.
    struct Seams {
        platform::Screens& screens;
        platform::PointerMonitor* pointerMonitor = nullptr;
        platform::Clock* clock = nullptr;
    };

    // What it needs of its owner: the panel it opens (none until it is made, or when there is none) and a notch
    // window made with the callback it calls on every hover (none means there is no notch).
    struct Owner {
        std::function<PanelWindow*()> panel;
        std::function<std::unique_ptr<NotchWindow>(std::function<void()> onHover)> makeNotchWindow;
    };

    static constexpr double hoverMargin = 15.0;
    static constexpr double hoverHideDelay = 0.06;

    NotchHover(Seams seams, Owner owner, QObject* parent = nullptr);
    ~NotchHover() override;

    void setupNotchWindow();
    // The settings window's notch switch, after it stored the new value: makes the notch window or takes it
    // away. The one place the switch reaches; it does not write the setting itself.
    void setNotchWindowEnabled(bool enabled);

    // The panel stops being one opened from the notch (hidden, toggled or pinned): the pill collapses and the
    // pointer is no longer followed.
    void endHoverOpening();
    // The panel opens from elsewhere: monitors left from an earlier notch opening stay until the next stop.
    void forgetHoverOpening() { m_panelOpenedViaHover = false; }

    NotchWindow* notchWindow() const { return m_notchWindow.get(); }
    bool panelOpenedViaHover() const { return m_panelOpenedViaHover; }
    bool isHoverHidePending() const { return m_hoverHideTimer != nullptr; }
    bool isTrackingHover() const { return m_hoverGlobalMonitor || m_hoverLocalMonitor; }

private:
    void notchHovered();
    void showPanelBelowNotch();
    void checkHoverExit();
    void hoverHideTimerFired();
    void stopHoverTracking();
    void collapseNotchPill();
    bool pointerIsNearNotchOrPanel() const;

    platform::Screens& m_screens;
    platform::PointerMonitor* m_pointerMonitor;
    platform::Clock* m_clock;
    Owner m_owner;
    std::unique_ptr<NotchWindow> m_notchWindow;
    std::unique_ptr<platform::Timer> m_hoverHideTimer;
    std::unique_ptr<platform::PointerMonitor::Monitor> m_hoverGlobalMonitor;
    std::unique_ptr<platform::PointerMonitor::Monitor> m_hoverLocalMonitor;
    bool m_panelOpenedViaHover = false;
};
