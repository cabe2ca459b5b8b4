#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// A failure of system-audio capture. Errors that carry the sound server's status have it as their code and say so
// in their failure reason; the others have the code -1 and no reason.
struct SystemAudioError {
    static inline const QString domain = QStringLiteral("Stowly.SystemAudio");

    qint64 code = -1;
    // What the user is told.
    QString message;
    std::optional<QString> failureReason;

    static SystemAudioError withStatus(const QString& message, int status) {
        return {status, message, QStringLiteral("PulseAudio error %1.").arg(status)};
    }
    static SystemAudioError withoutStatus(const QString& message) { return {-1, message, std::nullopt}; }
};

// Everything the computer plays, as one stream of mono 32-bit float samples at a rate the owner chooses.
class SystemAudioCapture {
public:
    // On the capture's own thread, one buffer at a time; the samples are valid during the call only.
    using BufferHandler = std::function<void(const float* samples, qsizetype frames)>;
    // Once, on the capture's own thread, when the stream is lost while running.
    using LostHandler = std::function<void(const QString& message)>;

    virtual ~SystemAudioCapture() = default;

    // Opens the stream and starts delivering. Blocks until the stream runs, for about two seconds at most. A
    // failed start leaves nothing open.
    virtual std::optional<SystemAudioError> start(int sampleRate, BufferHandler onBuffer, LostHandler onLost) = 0;
    // Closes everything; no handler runs once it returns. Safe at any time and more than once.
    virtual void stop() = 0;
};

} // namespace platform
