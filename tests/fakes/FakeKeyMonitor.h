#pragma once

#include "platform/KeyMonitor.h"
#include "platform/KeyMonitorRegistry.h"

// Monitors that the test feeds by hand, as the desktop would: a key press or a modifier change, seen in one scope.
class FakeKeyMonitor final : public platform::KeyMonitor {
public:
    std::unique_ptr<Monitor> addKeyDownMonitor(Scope scope, Handler handler) override {
        return m_monitors.add(Kind::keyDown, scope, std::move(handler));
    }
    std::unique_ptr<Monitor> addFlagsChangedMonitor(Scope scope, Handler handler) override {
        return m_monitors.add(Kind::flagsChanged, scope, std::move(handler));
    }
    QString talkKeyLabel() const override { return QStringLiteral("fn"); }

    void keyDown(Scope scope, int keyCode, quint32 flags = 0) {
        m_monitors.dispatch(Kind::keyDown, scope, {keyCode, flags});
    }
    void flagsChanged(Scope scope, quint32 flags) { m_monitors.dispatch(Kind::flagsChanged, scope, {-1, flags}); }
    int installedCount() const { return m_monitors.count(); }

private:
    using Kind = platform::KeyMonitorRegistry::Kind;
    platform::KeyMonitorRegistry m_monitors;
};
