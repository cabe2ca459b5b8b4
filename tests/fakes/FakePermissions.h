#pragma once

#include "platform/Permissions.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

// Microphone access whose answer the test gives: at once (answerAtOnce) or later with answer(), as a prompt would.
class FakePermissions final : public platform::Permissions {
public:
    using Access = platform::MicrophoneAccess;

    void requestMicrophoneAccess(QObject* context, std::function<void(Access access)> reply) override {
        ++requests;
        if (answerAtOnce) {
            reply(currentAnswer());
            return;
        }
        m_pending.emplace_back(QPointer<QObject>(context), std::move(reply));
    }

    // Answers every question still open; a question whose asker is gone gets no answer.
    void answer(Access access) {
        auto pending = std::exchange(m_pending, {});
        for (auto& [context, reply] : pending) {
            if (context)
                reply(access);
        }
    }
    void answer(bool grant) { answer(grant ? Access::granted : Access::denied); }
    int pendingCount() const { return int(m_pending.size()); }

    bool answerAtOnce = true;
    bool granted = true;
    // Without a sound server no one is asked: the answer says so, whatever `granted` holds.
    bool soundServerReachable = true;
    int requests = 0;

private:
    Access currentAnswer() const {
        if (!soundServerReachable)
            return Access::soundServerUnreachable;
        return granted ? Access::granted : Access::denied;
    }

    std::vector<std::pair<QPointer<QObject>, std::function<void(Access)>>> m_pending;
};
