#pragma once

#include "notes/SpeechCaptureChannel.h"
#include "notes/SystemAudioTapCapture.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AudioCapture;
class SystemAudioCapture;
} // namespace platform

// What a recording hears: the microphone (the recorder's own input, not dictation's) and, for a meeting, everything
// the computer plays, each handing its samples to a speech channel. Their threads do nothing else; an input that is
// lost says so through `lost`, called once on that input's thread, for the owner to take to the main thread.
class RecordingInputs {
public:
    using Lost = std::function<void(const QString& message)>;

    static inline const QString noMicrophoneMessage = QStringLiteral("No microphone is available.");
    static constexpr int systemAudioSampleRate = 16000;

    RecordingInputs(platform::AudioCapture& microphone, platform::SystemAudioCapture& systemAudio);
    // Stops both inputs.
    ~RecordingInputs();
    RecordingInputs(const RecordingInputs&) = delete;
    RecordingInputs& operator=(const RecordingInputs&) = delete;

    // A meeting's microphone runs with voice processing, so the computer's own sound is not heard twice.
    std::optional<RecordingError> startMicrophone(bool voiceProcessing, std::shared_ptr<SpeechCaptureChannel> channel,
                                                  Lost lost);
    std::optional<platform::SystemAudioError> startSystemAudio(std::shared_ptr<SpeechCaptureChannel> channel,
                                                               Lost lost);
    void stopSystemAudio();
    // Stops both inputs; safe at any time and more than once.
    void stop();
    bool isSystemAudioRunning() const { return m_systemAudioTap && m_systemAudioTap->isRunning(); }

private:
    platform::AudioCapture& m_microphone;
    platform::SystemAudioCapture& m_systemAudio;
    std::unique_ptr<SystemAudioTapCapture> m_systemAudioTap;
    bool m_isMicrophoneTapInstalled = false;
};
