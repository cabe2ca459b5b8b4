#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace platform {

// How the samples of an input are laid out. Frames are always interleaved, in the machine's own byte order.
enum class SampleFormat { int16, int32, float32 };

struct AudioFormat {
    int sampleRate = 0;
    int channelCount = 0;
    SampleFormat sampleFormat = SampleFormat::int16;

    int bytesPerSample() const { return sampleFormat == SampleFormat::int16 ? 2 : 4; }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    bool operator==(const AudioFormat&) const = default;
};

// One buffer of captured frames. The data belongs to the capture and is valid only during the handler's call.
struct AudioBuffer {
    const void* data = nullptr;
    qint64 frameCount = 0;
    AudioFormat format;
};

// What went wrong, in words for the user.
struct AudioError {
    QString message;
};

// Records one input in its own format. Nothing stays open between recordings: prepare() connects and learns the
// format, start() opens the stream, stop() closes everything.
class AudioCapture {
public:
    // Called on the capture's own thread with buffers of bufferFrames frames. It must not block.
    using BufferHandler = std::function<void(const AudioBuffer&)>;
    // Called once on the capture's own thread when the input is lost while recording.
    using ErrorHandler = std::function<void(const AudioError&)>;

    static constexpr qint64 bufferFrames = 1024;

    virtual ~AudioCapture() = default;

    // Connects to the input and answers its own format (a rate or channel count of 0 when it has none).
    virtual std::variant<AudioFormat, AudioError> prepare() = 0;
    // Starts delivering buffers in the prepared format. Without a prepare() first, it prepares itself.
    virtual std::optional<AudioError> start(BufferHandler onBuffer, ErrorHandler onError) = 0;
    // Stops and disconnects. No handler runs once it returns. Stopping what is not running does nothing.
    virtual void stop() = 0;
    // From the next start() on, asks for the input cleaned for speech (the echo of what the computer plays taken
    // out) where the system offers that; elsewhere the input is recorded as it is.
    virtual void setVoiceProcessingEnabled(bool enabled) = 0;
};

} // namespace platform
