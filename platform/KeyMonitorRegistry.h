#pragma once

#include "platform/KeyMonitor.h"

#include <QList>

#include <memory>

namespace platform {

// The installed monitors of a KeyMonitor and their delivery. A monitor's token removes it when destroyed, also
// from inside a handler, and outliving the registry is harmless.
class KeyMonitorRegistry {
public:
    enum class Kind { keyDown, flagsChanged };

    std::unique_ptr<KeyMonitor::Monitor> add(Kind kind, KeyMonitor::Scope scope, KeyMonitor::Handler handler) {
        m_entries->append({kind, scope, std::move(handler), ++m_lastId});
        return std::make_unique<Token>(m_entries, m_lastId);
    }

    // Every monitor of that kind and scope hears the event; one removed by an earlier handler no longer does.
    void dispatch(Kind kind, KeyMonitor::Scope scope, const KeyMonitor::KeyEvent& event) const {
        const Entries snapshot = *m_entries;
        for (const Entry& e : snapshot) {
            const bool installed = m_entries->contains(e);
            if (installed && e.kind == kind && e.scope == scope)
                e.handler(event);
        }
    }

    int count() const { return int(m_entries->size()); }

private:
    struct Entry {
        Kind kind;
        KeyMonitor::Scope scope;
        KeyMonitor::Handler handler;
        int id;
        bool operator==(const Entry& other) const { return id == other.id; }
    };
    using Entries = QList<Entry>;

    class Token final : public KeyMonitor::Monitor {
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
