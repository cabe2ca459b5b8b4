#pragma once

#include "platform/SystemAudioCapture.h"
#include "platform/linux/PulseAudioConnection.h"

#include <atomic>
#include <memory>
#include <vector>

namespace platform::linux_ {

// Records the default output's monitor source: everything the computer plays, whichever program plays it. The
// sound server mixes it down and converts it to mono float at the rate asked for, so the samples are handed on as
// they come, on libpulse's thread.
class PulseAudioSystemCapture final : public SystemAudioCapture {
public:
    static inline const QString monitorSource = QStringLiteral("@DEFAULT_MONITOR@");
    // Checks for a running stream, a tenth of a second apart.
    static constexpr int readinessChecks = 20;

    PulseAudioSystemCapture() = default;
    ~PulseAudioSystemCapture() override;

    std::optional<SystemAudioError> start(int sampleRate, BufferHandler onBuffer, LostHandler onLost) override;
    void stop() override;

private:
    static void onReadable(pa_stream* stream, size_t bytes, void* userdata);
    static void onStreamState(pa_stream* stream, void* userdata);
    std::optional<SystemAudioError> open(int sampleRate);
    bool waitUntilReady();
    std::optional<SystemAudioError> uncork();

    std::unique_ptr<PulseAudioConnection> m_connection;
    pa_stream* m_stream = nullptr;
    BufferHandler m_onBuffer;
    LostHandler m_onLost;
    // Silence standing in for what the server lost; sized once per start.
    std::vector<float> m_silence;
    std::atomic<bool> m_running{false};
    bool m_lost = false;
    std::atomic<bool> m_stopping{false};
};

} // namespace platform::linux_
