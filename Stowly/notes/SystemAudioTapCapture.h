#pragma once

#include "platform/SystemAudioCapture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Everything the computer plays, for the second channel of a meeting: mono float buffers at the rate given at
// creation, handed to `onAudioBuffer` on the capture's own thread.
class SystemAudioTapCapture {
public:
    using BufferHandler = std::function<void(const float* samples, qsizetype frames, int sampleRate)>;
    using LostHandler = std::function<void(const QString& message)>;

    SystemAudioTapCapture(platform::SystemAudioCapture& capture, int sampleRate);
    // Releasing a capture does not stop it: the owner stops it first.
    ~SystemAudioTapCapture() = default;

    // Set before start(); called on the capture's thread.
    BufferHandler onAudioBuffer;
    // The stream was lost while running; called once, on the capture's thread.
    LostHandler onLost;

    // Does nothing while running. Blocks while the stream gets ready (about two seconds at most); a failed start
    // leaves nothing open.
    std::optional<platform::SystemAudioError> start();
    // Safe at any time and more than once.
    void stop();
    bool isRunning() const { return m_running; }
    int sampleRate() const { return m_sampleRate; }

private:
    // What the capture's thread reads: the handlers as they were at the start, and whether a stop is under way.
    struct Delivery {
        BufferHandler onAudioBuffer;
        LostHandler onLost;
        int sampleRate = 0;
        std::atomic<bool> stopping{false};
    };

    platform::SystemAudioCapture& m_capture;
    const int m_sampleRate;
    std::shared_ptr<Delivery> m_delivery;
    bool m_running = false;
    bool m_stopping = false;
};
