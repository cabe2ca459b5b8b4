/*
 * Connects the microphone and the computer-audio tap to speech channels. startMicrophone prepares
 * the device, checks its format, then starts it with a MicrophoneFeed that turns each buffer into
 * floats for the channel, plus a loss callback that forwards only the message. startSystemAudio
 * builds a tap at 16000 Hz whose mono float buffers go straight to its channel.
 * m_isMicrophoneTapInstalled and m_systemAudioTap record what was started, so stop, also run by
 * the destructor, stops only that and can run again.
 */
#include "notes/RecordingInputs.h"

#include "platform/AudioCapture.h"

#include <vector>

namespace {

// The microphone's samples as the recogniser takes them: interleaved floats in -1..1.
class MicrophoneFeed {
public:
    explicit MicrophoneFeed(std::shared_ptr<SpeechCaptureChannel> channel) : m_channel(std::move(channel)) {}

    // Runs once per buffer handed over. A buffer with no data, no frames or no channels is
    // skipped. float32 samples pass through unchanged. int16 is divided by 2^15 and int32 by 2^31
    // into -1..1, so int16 -16384 becomes -0.5.
    void operator()(const platform::AudioBuffer& buffer) {
        const platform::AudioFormat& format = buffer.format;
        const qsizetype frames = qsizetype(buffer.frameCount);
        if (!buffer.data || frames <= 0 || format.channelCount <= 0)
            return;
        const size_t count = size_t(frames) * size_t(format.channelCount);
        const float* samples = nullptr;
        switch (format.sampleFormat) {
        case platform::SampleFormat::float32:
            samples = static_cast<const float*>(buffer.data);
            break;
        case platform::SampleFormat::int16: {
            m_scratch->resize(count);
            const auto* in = static_cast<const qint16*>(buffer.data);
            for (size_t i = 0; i < count; ++i)
                (*m_scratch)[i] = float(in[i]) / 32768.0f;
            samples = m_scratch->data();
            break;
        }
        case platform::SampleFormat::int32: {
            m_scratch->resize(count);
            const auto* in = static_cast<const qint32*>(buffer.data);
            for (size_t i = 0; i < count; ++i)
                (*m_scratch)[i] = float(double(in[i]) / 2147483648.0);
            samples = m_scratch->data();
            break;
        }
        }
        m_channel->append(samples, frames, format.channelCount, format.sampleRate);
    }

private:
    std::shared_ptr<SpeechCaptureChannel> m_channel;
    // Kept at the size of a buffer, so a steady input allocates nothing after its first buffer.
    std::shared_ptr<std::vector<float>> m_scratch = std::make_shared<std::vector<float>>();
};

} // namespace

RecordingInputs::RecordingInputs(platform::AudioCapture& microphone, platform::SystemAudioCapture& systemAudio)
    : m_microphone(microphone), m_systemAudio(systemAudio) {}

RecordingInputs::~RecordingInputs() {
    stop();
}

std::optional<RecordingError>
RecordingInputs::startMicrophone(bool voiceProcessing, std::shared_ptr<SpeechCaptureChannel> channel, Lost lost) {
    m_microphone.setVoiceProcessingEnabled(voiceProcessing);
    const auto prepared = m_microphone.prepare();
    if (const auto* error = std::get_if<platform::AudioError>(&prepared))
        return RecordingError{error->message.isEmpty() ? noMicrophoneMessage : error->message};
    const auto& format = std::get<platform::AudioFormat>(prepared);
    // A format with no rate or no channels counts as no microphone. Nothing has started yet, so
    // nothing is undone.
    if (format.sampleRate <= 0 || format.channelCount <= 0)
        return RecordingError{noMicrophoneMessage};

    m_isMicrophoneTapInstalled = true;
    const auto failure =
        m_microphone.start(MicrophoneFeed(std::move(channel)),
                           [lost = std::move(lost)](const platform::AudioError& error) { lost(error.message); });
    // A failed start stops the microphone and clears the flag at once, so later stop() calls leave
    // it alone.
    if (failure) {
        m_microphone.stop();
        m_isMicrophoneTapInstalled = false;
        return RecordingError{failure->message};
    }
    return std::nullopt;
}

std::optional<platform::SystemAudioError>
RecordingInputs::startSystemAudio(std::shared_ptr<SpeechCaptureChannel> channel, Lost lost) {
    auto tap = std::make_unique<SystemAudioTapCapture>(m_systemAudio, systemAudioSampleRate);
    tap->onAudioBuffer = [channel = std::move(channel)](const float* samples, qsizetype frames, int sampleRate) {
        channel->append(samples, frames, 1, sampleRate);
    };
    tap->onLost = std::move(lost);
    if (auto error = tap->start())
        return error;
    // The tap is kept only once it has started. A failed one is destroyed on return, and
    // isSystemAudioRunning stays false.
    m_systemAudioTap = std::move(tap);
    return std::nullopt;
}

void RecordingInputs::stopSystemAudio() {
    if (m_systemAudioTap)
        m_systemAudioTap->stop();
    m_systemAudioTap.reset();
}

void RecordingInputs::stop() {
    if (m_isMicrophoneTapInstalled) {
        m_microphone.stop();
        m_isMicrophoneTapInstalled = false;
    }
    // Voice processing is switched off even when no microphone was started.
    m_microphone.setVoiceProcessingEnabled(false);
    stopSystemAudio();
}
