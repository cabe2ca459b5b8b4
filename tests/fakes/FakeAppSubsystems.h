#pragma once

#include "frame/AppSubsystems.h"
#include "notch/NotchWindow.h"

#include <QStringList>

// The delegate's side of the program, logging each step it is asked for ("start", "stop", "dictation.begin",
// "dictation.end", "settings", "quit"). The windows come from the makers given; without one none is made.
struct FakeAppSubsystems : AppSubsystems {
    QStringList* log = nullptr;
    std::function<std::unique_ptr<PanelWindow>()> panelMaker;
    std::function<std::unique_ptr<NotchWindow>(std::function<void()> onHover)> notchMaker;
    // Push-to-talk, when a test follows a real dictation controller rather than the log.
    std::function<void()> onBegin;
    std::function<void()> onEnd;

    std::unique_ptr<PanelWindow> makePanel() override {
        note(QStringLiteral("panel"));
        return panelMaker ? panelMaker() : nullptr;
    }
    std::unique_ptr<NotchWindow> makeNotchWindow(std::function<void()> onHover) override {
        return notchMaker ? notchMaker(std::move(onHover)) : nullptr;
    }
    void startSubsystems() override { note(QStringLiteral("start")); }
    void stopSubsystems() override { note(QStringLiteral("stop")); }
    void beginDictation() override {
        note(QStringLiteral("dictation.begin"));
        if (onBegin)
            onBegin();
    }
    void endDictation() override {
        note(QStringLiteral("dictation.end"));
        if (onEnd)
            onEnd();
    }
    void openSettings(std::function<void(bool)> onShowNotchChanged) override {
        note(onShowNotchChanged ? QStringLiteral("settings") : QStringLiteral("settings without a notch callback"));
    }
    void quit() override { note(QStringLiteral("quit")); }

private:
    void note(const QString& step) {
        if (log)
            log->append(step);
    }
};
