#pragma once

#include "frame/PanelWindow.h"

#include <functional>
#include <memory>

class NotchWindow;

// What the application's frame asks of the rest of the program: the two windows it shows, the steps of start-up
// and termination that belong to the subsystems, push-to-talk, the settings window and the quit. The application
// object implements it over the managers it owns; tests implement it with a log.
class AppSubsystems {
public:
    virtual ~AppSubsystems() = default;

    // The drop-down panel, made once at start-up; none leaves the status item without a panel.
    virtual std::unique_ptr<PanelWindow> makePanel() = 0;
    // The notch overlay, made with the callback it calls on every hover; none means there is no notch.
    virtual std::unique_ptr<NotchWindow> makeNotchWindow(std::function<void()> onHover) = 0;

    // The last steps of start-up, after the status item, the panel, the notch and the keys: the clipboard history
    // starts polling, then the screenshot list is made.
    virtual void startSubsystems() = 0;
    // The steps of termination after the keys are let go: a dictation under way is cancelled, then the clipboard
    // poll stops.
    virtual void stopSubsystems() = 0;

    // Push-to-talk: the key going down and up.
    virtual void beginDictation() = 0;
    virtual void endDictation() = 0;

    // Opens the settings window; the window reports each change of the notch setting to the given callback.
    virtual void openSettings(std::function<void(bool showNotch)> onShowNotchChanged) = 0;
    virtual void quit() = 0;
};
