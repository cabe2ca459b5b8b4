#pragma once

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace platform {

// The audio of one recognition task. The owner appends buffers from any thread; appending only copies them.
class SpeechAudioRequest {
public:
    virtual ~SpeechAudioRequest() = default;

    // Interleaved samples in -1..1, `frames` frames of `channels` channels at `sampleRate` Hz. Every buffer of a
    // request has the format of its first; a buffer of another format is dropped.
    virtual void appendAudio(const float* samples, qsizetype frames, int channels, int sampleRate) = 0;
    // No more audio follows: the task decodes what it has and delivers its final result.
    virtual void endAudio() = 0;
};

struct SpeechRequestOptions {
    bool shouldReportPartialResults = true;
    bool requiresOnDeviceRecognition = true;
    // Engines that cannot punctuate ignore it.
    bool addsPunctuation = true;
};

struct SpeechRecognitionResult {
    // Everything the task recognised so far, as one text.
    QString formattedString;
    // The task's last result: its audio has ended and been decoded.
    bool isFinal = false;
};

// A running recognition. Cancelling ends it at once; nothing is delivered after cancel() returns. A result being
// delivered on the recognizer's thread at that moment is let finish first, so a handler must never wait for the
// thread that cancels (handlers only queue work elsewhere); cancelling from inside the handler is allowed.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    virtual void cancel() = 0;
};

// Called on the recognizer's own thread with a result, an error message, or both.
using SpeechResultHandler =
    std::function<void(const std::optional<SpeechRecognitionResult>& result, const std::optional<QString>& error)>;

// A recognizer for one language.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;

    virtual std::shared_ptr<SpeechAudioRequest> makeRequest(const SpeechRequestOptions& options) = 0;
    // Starts recognising `request`'s audio; `handler` receives its results until the task ends or is cancelled.
    // A request made by another recognizer is refused (null).
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(const std::shared_ptr<SpeechAudioRequest>& request,
                                                                   SpeechResultHandler handler) = 0;
};

enum class SpeechAuthorization { notDetermined, denied, restricted, authorized };

// The on-device speech recognition service.
class SpeechRecognizers {
public:
    virtual ~SpeechRecognizers() = default;

    // Whether speech may be recognised; asks no one.
    virtual SpeechAuthorization authorizationStatus() const = 0;
    // Asks, where the system has someone to ask, and answers later on the main thread unless `context` is gone.
    virtual void requestAuthorization(QObject* context, std::function<void(SpeechAuthorization)> reply) = 0;

    // The recognizer for `locale`'s language; null when the language has none.
    virtual std::shared_ptr<SpeechRecognizer> recognizer(const QLocale& locale) = 0;
};

} // namespace platform
