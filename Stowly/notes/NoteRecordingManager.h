#pragma once

#include "notes/NoteRecorder.h"
#include "notes/RecordingChannels.h"
#include "notes/RecordingInputs.h"
#include "notes/RecordingRecovery.h"
#include "platform/SpeechRecognizer.h"

#include <QDateTime>
#include <QLocale>

#include <memory>
#include <optional>

class NotificationCenter;
class NotesManager;
namespace platform {
class AudioCapture;
class Clock;
class Permissions;
class SystemAudioCapture;
class Timer;
} // namespace platform

// The one recorder of voice notes (the microphone) and meetings (the microphone and everything the computer plays),
// transcribed on the device while recording, one speech channel per source. The note that receives the transcript
// is made as soon as capture runs; when the user stops, the transcript is formatted and stored on it.
//
// A main-thread object: every state change happens there. Its inputs (RecordingInputs) hand audio to its speech
// channels (RecordingChannels) on their own threads; recognition results and lost inputs reach the recorder as
// queued main-thread work. The recorder itself runs the recording's course: permissions, start, the ticks, the stop,
// the losses, and the transcript kept and stored on the note.
class NoteRecordingManager final : public NoteRecorder {
    Q_OBJECT
public:
    // The user-facing texts.
    static inline const QString microphoneDeniedMessage = QStringLiteral(
        "Microphone access is required. Choose a microphone for Stowly in the desktop\u2019s sound settings \u2192 "
        "Input.");
    static inline const QString soundServerUnreachableMessage = QStringLiteral(
        "The sound server cannot be reached. Make sure PulseAudio or PipeWire is running, then try again.");
    static inline const QString speechDeniedMessage =
        QStringLiteral("Speech Recognition access is required to turn recordings into notes.");
    static inline const QString noRecognizerMessage =
        QStringLiteral("Speech Recognition isn\u2019t available for the current language.");
    static inline const QString noOnDeviceMessage =
        QStringLiteral("On-device transcription isn\u2019t available for the current language. Choose English in "
                       "the desktop\u2019s language settings and try again.");
    static inline const QString& noMicrophoneMessage = RecordingInputs::noMicrophoneMessage;
    static inline const QString microphoneOnlyNotice = QStringLiteral(
        "Computer audio wasn\u2019t available, so this meeting is recording the microphone only. Check that "
        "PulseAudio or PipeWire is running and has an output device in the desktop\u2019s sound settings, then "
        "retry for both sides of the call.");
    // Follows the reason a recording ended by itself.
    static inline const QString transcriptKeptSuffix = QStringLiteral(" The transcript so far is in the note.");
    // Follows the reason a meeting's computer audio ended by itself.
    static inline const QString systemAudioLostSuffix =
        QStringLiteral(" The meeting goes on recording the microphone only.");

    static constexpr double tickInterval = 0.25;
    static constexpr double rotationInterval = 50.0;
    static constexpr double finishDelay = 0.45;
    // How often, while recording, the transcript so far is handed to the notes store to keep: what a crash, a kill
    // or a power cut can cost at most of what was heard.
    static constexpr double transcriptKeepInterval = 5.0;
    // After a stop the recogniser may still be decoding what was said last: the finish waits for it, looking again
    // this often, and for at most this long.
    static constexpr double settleInterval = 0.1;
    static constexpr double settleLimit = 30.0;
    // When the process ends with a recording under way (quit, a signal, the display lost), the main thread waits
    // for that decoding this long at most, with no event loop to serve: the process must end within a second, and a
    // busy machine may need far longer. The audio not decoded by then is on the disk already and is decoded at the
    // next start, so the wait only lets a recogniser that is nearly done put its last words on the note now.
    static constexpr double exitSettleLimit = 0.1;
    static constexpr int systemAudioSampleRate = RecordingInputs::systemAudioSampleRate;

    struct Seams {
        platform::Clock& clock;
        platform::Permissions& permissions;
        platform::SpeechRecognizers& recognizers;
        // The recorder's own microphone input, not dictation's.
        platform::AudioCapture& microphone;
        platform::SystemAudioCapture& systemAudio;
    };

    NoteRecordingManager(NotesManager& notes, NotificationCenter& center, Seams seams, QLocale locale = QLocale(),
                         QObject* parent = nullptr);
    // Stops the inputs and the channels; stores nothing (see finishNow()).
    ~NoteRecordingManager() override;

    Status status() const override { return m_status; }
    QString failureMessage() const override { return m_failureMessage; }
    std::optional<NoteRecordingKind> kind() const override { return m_kind; }
    std::optional<QUuid> targetNoteID() const override { return m_targetNoteID; }
    QString elapsedText() const override { return formatElapsed(m_elapsed); }
    QString liveTranscript() const override { return m_liveTranscript; }
    std::optional<QString> notice() const override { return m_notice; }
    double elapsed() const { return m_elapsed; }

    void start(NoteRecordingKind kind) override;
    void stop() override;
    void dismissFailure() override;
    // At quit: a recording under way or finishing is stored on its note now, with the words the recogniser has
    // delivered within exitSettleLimit; the audio it has not decoded by then, on the disk already but for its last
    // fraction of a second, is kept beside them (see NotesManager::keepRecordingAudio), and the next start decodes
    // it and completes the note.
    void finishNow();

    // "00:59", "59:59", "1:00:00".
    static QString formatElapsed(double seconds);

    const std::shared_ptr<SpeechCaptureChannel>& micChannel() const { return m_channels.mic(); }
    const std::shared_ptr<SpeechCaptureChannel>& systemChannel() const { return m_channels.system(); }
    // What writes the recording's audio as it is heard; null when none is under way or it is held in memory.
    const std::shared_ptr<AudioKeeper>& audioKeeper() const { return m_keeper; }
    bool isSystemAudioRunning() const { return m_inputs.isSystemAudioRunning(); }
    // Decoding, after a start, the audio that an earlier process kept.
    bool isRecovering() const { return m_recovery.isRecovering(); }

signals:
    // A message for the user about a recording kept by an earlier process that could not be completed.
    void recoveryNotice(const QString& message);

private:
    struct Relay;

    void setStatus(Status status);
    void runStartSequence(NoteRecordingKind kind, qint64 generation);
    void requestSpeechAccess(std::function<void(platform::SpeechAuthorization)> reply);
    std::optional<RecordingError> startCapture(NoteRecordingKind kind);
    std::shared_ptr<SpeechCaptureChannel> makeChannel();
    // Main-thread work that shows `message` under the recording, should it still run.
    static std::function<void(NoteRecordingManager&)> showNotice(const QString& message);
    // What an input calls, on its own thread, when it is lost.
    RecordingInputs::Lost lossReport(void (NoteRecordingManager::*handler)(const QString&, qint64)) const;
    void tick();
    void refreshLiveTranscript();
    void keepTranscript(const QString& transcript);
    void tearDownAudio();
    void storeTranscript();
    void storeTranscript(const QString& transcript);
    void finishRecording();
    void finishWhenSettled(qint64 generation, double waited);
    void finishAfterLoss();
    void reset();
    void fail(const QString& message);
    void microphoneLost(const QString& message, qint64 generation);
    void systemAudioLost(const QString& message, qint64 generation);

    NotesManager& m_notes;
    NotificationCenter& m_center;
    platform::Clock& m_clock;
    platform::Permissions& m_permissions;
    platform::SpeechRecognizers& m_recognizers;
    const QLocale m_locale;
    std::shared_ptr<Relay> m_relay;

    Status m_status = Status::idle;
    QString m_failureMessage;
    std::optional<NoteRecordingKind> m_kind;
    std::optional<QUuid> m_targetNoteID;
    double m_elapsed = 0;
    QString m_liveTranscript;
    std::optional<QString> m_notice;
    // Writes what the channels hear to the notes store's audio folder, for the recording under way; none without
    // a folder.
    std::shared_ptr<AudioKeeper> m_keeper;
    RecordingChannels m_channels;
    RecordingInputs m_inputs;
    std::unique_ptr<platform::Timer> m_timer;
    std::optional<QDateTime> m_startedAt;
    double m_lastRecognitionRotation = 0;
    double m_lastTranscriptKept = 0;
    QString m_keptTranscript;
    qint64 m_stopGeneration = 0;
    // Set while the words of a recording whose microphone went away are still being decoded: the failure that
    // follows once they are stored.
    std::optional<QString> m_lossMessage;
    RecordingRecovery m_recovery;
};
