#pragma once

#include "platform/KeyMonitor.h"

#include <QList>

#include <memory>

// Monitors that the test feeds by hand, as the desktop would: a key press or a modifier change, seen in one scope.
class FakeKeyMonitor final : public platform::KeyMonitor {
public:
    std::unique_ptr<Monitor> addKeyDownMonitor(Scope scope, Handler handler) override {
        return add(Kind::keyDown, scope, std::move(handler));
    }
    std::unique_ptr<Monitor> addFlagsChangedMonitor(Scope scope, Handler handler) override {
        return add(Kind::flagsChanged, scope, std::move(handler));
    }
    QString talkKeyLabel() const override { return QStringLiteral("fn"); }

    void keyDown(Scope scope, int keyCode, quint32 flags = 0) { send(Kind::keyDown, scope, {keyCode, flags}); }
    void flagsChanged(Scope scope, quint32 flags) { send(Kind::flagsChanged, scope, {-1, flags}); }
    int installedCount() const { return int(m_entries->size()); }

private:
    enum class Kind { keyDown, flagsChanged };
    struct Entry {
        Kind kind;
        Scope scope;
        Handler handler;
        int id;
    };
    using Entries = QList<Entry>;

    class Token final : public Monitor {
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

    std::unique_ptr<Monitor> add(Kind kind, Scope scope, Handler handler) {
        m_entries->append({kind, scope, std::move(handler), ++m_lastId});
        return std::make_unique<Token>(m_entries, m_lastId);
    }
    void send(Kind kind, Scope scope, const KeyEvent& event) {
        const Entries snapshot = *m_entries;
        for (const Entry& e : snapshot) {
            if (e.kind == kind && e.scope == scope)
                e.handler(event);
        }
    }

    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    int m_lastId = 0;
};
