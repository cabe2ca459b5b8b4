#pragma once

#include "platform/SystemAudioCapture.h"

#include <QList>

#include <thread>
#include <vector>

// System audio whose failures and buffers the test decides. Buffers reach the handler on a thread of their own, as
// the real capture's do; deliver() returns once they have been handled.
class FakeSystemAudioCapture final : public platform::SystemAudioCapture {
public:
    std::optional<platform::SystemAudioError> start(int sampleRate, BufferHandler onBuffer,
                                                    LostHandler onLost) override {
        ++starts;
        rate = sampleRate;
        if (startError)
            return startError;
        m_onBuffer = std::move(onBuffer);
        m_onLost = std::move(onLost);
        running = true;
        return std::nullopt;
    }
    void stop() override {
        ++stops;
        running = false;
        m_onBuffer = nullptr;
        m_onLost = nullptr;
    }

    // `count` buffers of `frames` samples at `value`.
    void deliver(int count, qsizetype frames = 1600, float value = 0.25f) {
        if (!running)
            return;
        std::thread([&] {
            const std::vector<float> samples(size_t(frames), value);
            for (int i = 0; i < count; ++i)
                m_onBuffer(samples.data(), frames);
        }).join();
    }
    void lose(const QString& message) {
        if (!running)
            return;
        std::thread([&] { m_onLost(message); }).join();
    }

    std::optional<platform::SystemAudioError> startError;
    bool running = false;
    int starts = 0;
    int stops = 0;
    int rate = 0;

private:
    BufferHandler m_onBuffer;
    LostHandler m_onLost;
};
