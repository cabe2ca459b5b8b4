#pragma once

#include "dictation/DictationError.h"
#include "platform/AudioCapture.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class DictationModel;
namespace platform {
class Clock;
class LiveTranscription;
} // namespace platform

// The recording of one dictation: the default input written to "dictation-<UUID>.wav" in the recordings folder,
// from the start until it is stopped, cancelled or lost, with its input level for the meter.
//
// Each buffer of the capture is written to the file on the capture's own thread, handed to the recognizer's live
// transcription (so that only the last words are left to decode when the key goes up) and measured; the level and
// any failure reach the main thread through atomics and a wake-up, without waiting for it or allocating. What the
// thread reported is told by reported(); everything else happens on the main thread.
class DictationRecorder : public QObject {
    Q_OBJECT
public:
    // A file this small holds no audio.
    static constexpr qint64 minimumRecordingBytes = 45;
    // Recording files left by a crash are deleted once they are this old, so another instance's recording in
    // progress is never touched.
    static constexpr qint64 strayRecordingAgeSeconds = 24 * 60 * 60;

    // What a stopped recording leaves for its transcription.
    struct Stopped {
        // The closed file; empty when it could not be written but the live transcription heard it all.
        QString path;
        // The live transcription, told that the audio ended; null when the recognizer offers none.
        std::shared_ptr<platform::LiveTranscription> live;
        // Why the file could not be kept, when the live transcription has the words.
        QString lost;
    };

    DictationRecorder(platform::AudioCapture& capture, DictationModel& model, platform::Clock& clock,
                      QObject* parent = nullptr);
    // Stops a capture that still runs (its buffers would reach a recorder that is gone); deletes no file.
    ~DictationRecorder() override;

    // "Stowly/Dictation" in the user's data folder, and its "Recordings" folder.
    static QString dictationFolderPath();
    static QString recordingsFolderPath();
    // 0 for silence (-55 dBFS and below) to 1 for full scale, measured on the first channel.
    static float inputLevel(const platform::AudioBuffer& buffer);

    // Makes the folders and the file and starts the capture: nothing, or why it could not start (then nothing
    // of the recording is kept).
    std::optional<QString> beginRecording();
    // Stops the capture and closes the file: what the transcription needs, or the failure (too short: the file is
    // deleted).
    std::variant<Stopped, DictationFailure> stopRecording();
    // Stops a capture that runs, deletes its file and forgets the recording.
    void cancelRecording();
    // Forgets the running recording's capture state and level; the file's path too unless `keepPath`.
    void resetRecordingState(bool keepPath);
    // Deletes the file of the recording in progress or of the last one not yet finished; its path is kept.
    void deleteRecording();
    void forgetRecording() { m_recordingPath.clear(); }

    // A failure the capture's thread reported that ends the recording.
    struct Failure {
        QString message;
        // The input went away (the sound server stopped, the source was removed): everything recorded until then
        // is whole, in the file and in the live transcription. Otherwise the file could not be written and no live
        // transcription hears the words.
        bool inputLost = false;
    };
    // After reported(): the failure that ends the recording, or none. Without a failure the level is taken, and a
    // file that cannot be written is given up at once, giving back the space it took.
    std::optional<Failure> takeReport();

    bool isCapturing() const { return m_capturing; }
    // The file of the recording in progress or of the last one not yet finished; empty when none.
    const QString& recordingPath() const { return m_recordingPath; }
    const std::optional<QDateTime>& recordingStartedAt() const { return m_recordingStartedAt; }
    float audioLevel() const { return m_audioLevel; }

    void deleteStrayRecordings();

signals:
    // The capture's thread has news: a level, or a failure.
    void reported();
    void audioLevelChanged();

private:
    struct Tap;

    void setAudioLevel(float level);

    platform::AudioCapture& m_capture;
    DictationModel& m_model;
    platform::Clock& m_clock;
    // What the capture's thread writes to and reports through, while a recording runs.
    std::shared_ptr<Tap> m_tap;
    bool m_capturing = false;
    QString m_recordingPath;
    std::optional<QDateTime> m_recordingStartedAt;
    float m_audioLevel = 0;
    // Made before any capture starts: waking the main thread from the capture's thread allocates nothing.
    const platform::Handback m_handback;
};
