#pragma once

#include "platform/AudioCapture.h"
#include "platform/linux/PulseAudioConnection.h"

#include <atomic>
#include <memory>
#include <vector>

namespace platform::linux_ {

// Records one PulseAudio source in its own sample format: the default input ("@DEFAULT_SOURCE@"), the default
// output's monitor ("@DEFAULT_MONITOR@", all that is played) or any source by name. Buffers of bufferFrames
// frames are handed out on libpulse's thread; the connection exists only from prepare() to stop().
class PulseAudioCapture final : public AudioCapture {
public:
    static inline const QString defaultSource = QStringLiteral("@DEFAULT_SOURCE@");
    static inline const QString defaultMonitor = QStringLiteral("@DEFAULT_MONITOR@");

    explicit PulseAudioCapture(QString sourceName = defaultSource);
    ~PulseAudioCapture() override;

    std::variant<AudioFormat, AudioError> prepare() override;
    std::optional<AudioError> start(BufferHandler onBuffer, ErrorHandler onError) override;
    void stop() override;
    // The server's echo cancellation, where it is set up to apply filters on request (PulseAudio with its filter
    // modules); a server without it records the input unfiltered.
    void setVoiceProcessingEnabled(bool enabled) override { m_voiceProcessing = enabled; }

    // Whether a stream is open (a recording runs).
    bool isStreaming() const { return m_stream != nullptr; }

private:
    static void onReadable(pa_stream* stream, size_t bytes, void* userdata);
    static void onStreamState(pa_stream* stream, void* userdata);
    static void onMoved(pa_stream* stream, void* userdata);
    void fail(const QString& why);

    QString m_sourceName;
    std::unique_ptr<PulseAudioConnection> m_connection;
    std::optional<PulseAudioConnection::Source> m_source;
    AudioFormat m_format;
    pa_stream* m_stream = nullptr;
    BufferHandler m_onBuffer;
    ErrorHandler m_onError;
    // The frames gathered towards the next full buffer; sized once when the stream opens.
    std::vector<unsigned char> m_pending;
    size_t m_pendingBytes = 0;
    bool m_voiceProcessing = false;
    bool m_stopping = false;
    bool m_started = false;
    bool m_failed = false;
};

} // namespace platform::linux_
