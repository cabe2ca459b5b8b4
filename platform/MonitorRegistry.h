#pragma once

#include "platform/MonitorToken.h"

#include <QList>

#include <functional>
#include <memory>

namespace platform {

// The installed monitors of an event source and their delivery: each monitor hears the events of one key (the kind
// and scope of event it was installed for). A monitor's token removes it when destroyed, also from inside a handler,
// and outliving the registry is harmless.
template <typename Key, typename Event> class MonitorRegistry {
public:
    using Handler = std::function<void(const Event&)>;

    std::unique_ptr<MonitorToken> add(const Key& key, Handler handler) {
        m_entries->append({key, std::move(handler), ++m_lastId});
        return std::make_unique<Token>(m_entries, m_lastId);
    }

    // Every monitor of that key hears the event; one removed by an earlier handler no longer does.
    void dispatch(const Key& key, const Event& event) const {
        const Entries snapshot = *m_entries;
        for (const Entry& e : snapshot) {
            if (e.key == key && m_entries->contains(e))
                e.handler(event);
        }
    }

    int count() const { return int(m_entries->size()); }

private:
    struct Entry {
        Key key;
        Handler handler;
        int id;
        bool operator==(const Entry& other) const { return id == other.id; }
    };
    using Entries = QList<Entry>;

    class Token final : public MonitorToken {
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
