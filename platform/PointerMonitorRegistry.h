#pragma once

#include "platform/PointerMonitor.h"

#include <QList>

#include <memory>

namespace platform {

// The installed monitors of a PointerMonitor and their delivery. A monitor's token removes it when destroyed, also
// from inside a handler, and outliving the registry is harmless.
class PointerMonitorRegistry {
public:
    std::unique_ptr<PointerMonitor::Monitor> add(PointerMonitor::Scope scope, PointerMonitor::Handler handler) {
        m_entries->append({scope, std::move(handler), ++m_lastId});
        return std::make_unique<Token>(m_entries, m_lastId);
    }

    // Every monitor of that scope hears the move; one removed by an earlier handler no longer does.
    void dispatch(PointerMonitor::Scope scope, const QPoint& position) const {
        const Entries snapshot = *m_entries;
        for (const Entry& e : snapshot) {
            if (e.scope == scope && m_entries->contains(e))
                e.handler(position);
        }
    }

    int count() const { return int(m_entries->size()); }

private:
    struct Entry {
        PointerMonitor::Scope scope;
        PointerMonitor::Handler handler;
        int id;
        bool operator==(const Entry& other) const { return id == other.id; }
    };
    using Entries = QList<Entry>;

    class Token final : public PointerMonitor::Monitor {
    public:
        Token(std::weak_ptr<Entries> entries, int id) : m_entries(std::move(entries)), m_id(id) {}
        ~Token() override {
            if (auto entries = m_entries.lock())
                entries->removeIf([this](const Entry& e) { return e.id == m_id; });
        }

    private:
        std::weak_ptr<Entries> m_entries;
        int m_id;
    };

    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    int m_lastId = 0;
};

} // namespace platform
