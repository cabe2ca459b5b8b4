#pragma once

#include "platform/Permissions.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

// Microphone access whose answer the test gives: at once (answerAtOnce) or later with answer(), as a prompt would.
class FakePermissions final : public platform::Permissions {
public:
    void requestMicrophoneAccess(QObject* context, std::function<void(bool granted)> reply) override {
        ++requests;
        if (answerAtOnce) {
            reply(granted);
            return;
        }
        m_pending.emplace_back(QPointer<QObject>(context), std::move(reply));
    }

    // Answers every question still open; a question whose asker is gone gets no answer.
    void answer(bool grant) {
        auto pending = std::exchange(m_pending, {});
        for (auto& [context, reply] : pending) {
            if (context)
                reply(grant);
        }
    }
    int pendingCount() const { return int(m_pending.size()); }

    bool answerAtOnce = true;
    bool granted = true;
    int requests = 0;

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> m_pending;
};
