/*
 * Files a KeyMonitor's handlers in one MonitorRegistry keyed by event kind and scope; add returns
 * the token whose destruction removes the handler.
 */
#pragma once

#include "platform/KeyMonitor.h"
#include "platform/MonitorRegistry.h"

#include <utility>

namespace platform {

// The installed monitors of a KeyMonitor, by kind of event and scope.
class KeyMonitorRegistry {
public:
    enum class Kind { keyDown, flagsChanged };

    std::unique_ptr<KeyMonitor::Monitor> add(Kind kind, KeyMonitor::Scope scope, KeyMonitor::Handler handler) {
        return m_monitors.add({kind, scope}, std::move(handler));
    }
    void dispatch(Kind kind, KeyMonitor::Scope scope, const KeyMonitor::KeyEvent& event) const {
        m_monitors.dispatch({kind, scope}, event);
    }
    int count() const { return m_monitors.count(); }

private:
    // The pair is the whole key: a global keyDown handler never hears local or flagsChanged
    // events.
    MonitorRegistry<std::pair<Kind, KeyMonitor::Scope>, KeyMonitor::KeyEvent> m_monitors;
};

} // namespace platform
