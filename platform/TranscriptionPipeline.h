#pragma once

#include "platform/AudioCapture.h"

#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace platform {

// How a speech model is found and loaded: what an engine reads of the program's recognizer settings.
struct TranscriptionPipelineConfig {
    // The model's name; an engine refuses a name it has no model for.
    QString model;
    // The folder the engine keeps (and may fetch) its model files in. The Linux engine uses the installed model
    // and writes nothing there, but the folder exists so that an engine that downloads can take its place.
    QString downloadBase;
};

// What an engine reads of the decoding options of one transcription.
struct TranscriptionOptions {
    // The spoken language; an engine refuses one it cannot recognise.
    QString language = QStringLiteral("en");
};

// One stretch of recognised speech.
struct TranscriptionPipelineResult {
    QString text;
};

// A failure with the description the user is shown.
struct TranscriptionError {
    QString description;
};

template <typename T> using TranscriptionOutcome = std::variant<T, TranscriptionError>;

// A loaded on-device recognizer. Calls block and run on the caller's thread: callers keep them off the main
// thread. Several threads may transcribe at once.
class TranscriptionPipeline {
public:
    virtual ~TranscriptionPipeline() = default;

    // Transcribes the audio file at `audioPath` (any sample rate and channel count the engine reads).
    virtual TranscriptionOutcome<QList<TranscriptionPipelineResult>>
    transcribe(const QString& audioPath, const TranscriptionOptions& options) = 0;
};

// A transcription that hears a recording while it is being made, so that little is left to decode once it ends.
// It is given exactly the buffers of the recording, those its file could not take (a full disk) included, and its
// results are those of transcribing the whole recording, but for what an engine has to settle before the speaker
// has finished (the Linux engine normalises an utterance still being spoken by at least its first half rather than by
// all of it). Dropping it stops the decoding.
class LiveTranscription {
public:
    virtual ~LiveTranscription() = default;

    // On the capture's thread, with each buffer of the recording: copies the frames and returns. Never blocks and
    // allocates nothing; audio it has no room for makes the session fail (see results()).
    virtual void append(const AudioBuffer& buffer) = 0;
    // The recording has stopped; nothing more is appended. Returns at once.
    virtual void endAudio() = 0;
    // Blocks until everything appended is decoded: call it off the main thread, after endAudio(). An error when the
    // session missed part of the recording or could not decode it; the finished file can still be transcribed.
    virtual TranscriptionOutcome<QList<TranscriptionPipelineResult>> results() = 0;
};

// Creates recognizers. Blocks while the model is found and loaded: call it off the main thread.
class TranscriptionPipelineLoader {
public:
    virtual ~TranscriptionPipelineLoader() = default;

    virtual TranscriptionOutcome<std::shared_ptr<TranscriptionPipeline>>
    load(const TranscriptionPipelineConfig& config) = 0;

    // Starts a live transcription of a recording in `format`; returns at once, on any thread. The model it needs is
    // loaded by the same one load that load() makes, while the audio waits. Null when the engine cannot decode
    // while recording: the finished file is transcribed then.
    virtual std::shared_ptr<LiveTranscription> startLiveTranscription(const TranscriptionPipelineConfig& /*config*/,
                                                                      const AudioFormat& /*format*/,
                                                                      const TranscriptionOptions& /*options*/) {
        return nullptr;
    }
};

} // namespace platform
