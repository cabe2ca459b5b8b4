#pragma once

#include "platform/KeyMonitor.h"

#include <QObject>

#include <memory>

// The two keys Stowly watches while other applications have the keyboard: the toggle key opens and closes the panel
// (typed into Stowly's own windows it is an ordinary key), and the push-to-talk key begins a dictation while it is
// down and ends it when it goes up. What the keys ask for is said by the signals.
class GlobalKeys : public QObject {
    Q_OBJECT
public:
    // Without a monitor neither key is watched.
    explicit GlobalKeys(platform::KeyMonitor* monitor, QObject* parent = nullptr);
    ~GlobalKeys() override;

    void setupHotkey();
    void setupFunctionKeyMonitors();
    void removeFunctionKeyMonitors();
    bool isFunctionKeyDown() const { return m_isFunctionKeyDown; }

signals:
    // The toggle key went down in another application; said on a later turn of the event loop, after the monitor
    // that saw the key has returned.
    void togglePanelRequested();
    void talkKeyPressed();
    void talkKeyReleased();

private:
    void handleHotkey(const platform::KeyMonitor::KeyEvent& event);
    void handleFunctionKeyFlags(const platform::KeyMonitor::KeyEvent& event);

    platform::KeyMonitor* m_monitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_hotkeyMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyGlobalMonitor;
    std::unique_ptr<platform::KeyMonitor::Monitor> m_functionKeyLocalMonitor;
    bool m_isFunctionKeyDown = false;
};
