#pragma once

#include "platform/KeyMonitor.h"

#include <QObject>

#include <memory>

class AppDelegate;
class AppSubsystems;

// The two keys Stowly watches while other applications have the keyboard: the toggle key opens and closes the panel
// (typed into Stowly's own windows it is an ordinary key), and the push-to-talk key begins a dictation while it is
// down and ends it when it goes up.
class GlobalKeys : public QObject {
    Q_OBJECT
public:
    // Without a monitor neither key is watched.
    GlobalKeys(platform::KeyMonitor* monitor, AppDelegate& delegate, AppSubsystems& subsystems,
               QObject* parent = nullptr);
    ~GlobalKeys() override;

    void setupHotkey();
    void handleHotkey(const platform::KeyMonitor::KeyEvent& event);
    void setupFunctionKeyMonitors();
    void handleFunctionKeyFlags(const platform::KeyMonitor::KeyEvent& event);
    void removeFunctionKeyMonitors();
    bool isFunctionKeyDown() const { return m_isFunctionKeyDown; }

private:
    platform::KeyMonitor* m_monitor;
    AppDelegate& m_delegate;
    AppSubsystems& m_subsystems;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_hotkeyMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyGlobalMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyLocalMonitor;
    bool m_isFunctionKeyDown = false;
};
