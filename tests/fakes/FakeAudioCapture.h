#pragma once

#include "platform/AudioCapture.h"

#include <vector>

// An input whose format, failures and buffers the test decides. Buffers reach the handler on a thread of their
// own, as a real capture's do; deliver() returns once they have been handled.
class FakeAudioCapture final : public platform::AudioCapture {
public:
    std::variant<platform::AudioFormat, platform::AudioError> prepare() override;
    std::optional<platform::AudioError> start(BufferHandler onBuffer, ErrorHandler onError) override;
    void stop() override;
    void setVoiceProcessingEnabled(bool enabled) override { voiceProcessing = enabled; }

    // `count` buffers of bufferFrames frames, every sample of every channel at `value` (full scale is 1).
    void deliver(int count, double value = 0.25);
    // The input goes away while recording.
    void loseInput(const QString& message);

    bool isRunning() const { return m_running; }

    platform::AudioFormat format{48000, 1, platform::SampleFormat::float32};
    std::optional<QString> prepareError;
    std::optional<QString> startError;
    bool voiceProcessing = false;
    // Whether voice processing was on at the last start.
    bool startedWithVoiceProcessing = false;
    int prepares = 0;
    int starts = 0;
    int stops = 0;

private:
    bool m_running = false;
    BufferHandler m_onBuffer;
    ErrorHandler m_onError;
};
