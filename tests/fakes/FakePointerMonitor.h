#pragma once

#include "platform/PointerMonitor.h"
#include "platform/PointerMonitorRegistry.h"

// A pointer the test moves by hand: each move is seen by the monitors of the scope it is given.
class FakePointerMonitor final : public platform::PointerMonitor {
public:
    std::unique_ptr<Monitor> addMoveMonitor(Scope scope, Handler handler) override {
        return m_monitors.add(scope, std::move(handler));
    }
    QPoint cursorPos() const override { return position; }

    void moveTo(const QPoint& to, Scope scope = Scope::global) {
        position = to;
        m_monitors.dispatch(scope, to);
    }
    int installedCount() const { return m_monitors.count(); }

    QPoint position;

private:
    platform::PointerMonitorRegistry m_monitors;
};
