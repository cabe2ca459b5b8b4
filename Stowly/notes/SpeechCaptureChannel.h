#pragma once

#include "notes/HeardAudio.h"
#include "platform/SpeechRecognizer.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The error of the note recorder and its speech channels: a message for the user.
struct RecordingError {
    QString message;
};

// One stream of audio turned into text by the on-device recogniser. The channel runs one recognition task at a
// time: the text of finished tasks is kept as committed pieces, the running task's newest result is the partial
// text. A task is replaced by a fresh one (rotation) when it delivers its final result and whenever the owner asks.
//
// The recogniser may still be decoding audio it was given when a task is replaced or the channel stops: such a task
// is not cancelled but told its audio has ended, and what it still delivers, up to its final result, becomes its
// own committed piece, in its place. isSettled() says when no such task is left.
//
// Each task's audio is kept beside it until it has delivered its final result, so that the audio whose words are not
// all out yet can be kept when the process ends (see pieces()); then it is let go, its file with it.
//
// Results arrive on the recogniser's thread; one lock guards everything the channel holds, and the two callbacks
// are always called with the lock released, from whichever thread caused the change.
class SpeechCaptureChannel : public std::enable_shared_from_this<SpeechCaptureChannel> {
public:
    using Callback = std::function<void(const QString& text)>;

    static inline const QString unavailableMessage = QStringLiteral("Speech Recognition became unavailable.");
    static inline const QString noOnDeviceMessage = QStringLiteral("On-device transcription isn\u2019t available.");

    // With a keeper, each task's audio is written to a file as it is heard (see HeardAudio); without one it is held
    // in memory.
    static std::shared_ptr<SpeechCaptureChannel> make(platform::SpeechRecognizers& recognizers, QLocale locale,
                                                      Callback onUpdate, Callback onError,
                                                      std::shared_ptr<AudioKeeper> keeper = nullptr);

    // Sets the channel running and starts its first task; on an error the channel is of no further use.
    std::optional<RecordingError> start();
    // Hands audio to the running task (any thread); dropped when the channel has no task.
    void append(const float* samples, qsizetype frames, int channels, int sampleRate);

    // Committed pieces and the partial text, each trimmed, empty ones left out, joined with one space.
    QString currentText() const;

    // One piece of the channel's text, in order: the words a task delivered so far and, while it has not delivered
    // its final result, all the audio it was given (its words may be incomplete).
    struct Piece {
        QString text;
        std::shared_ptr<const HeardAudio> audio;
    };
    // The text as its pieces, empty ones included; currentText() is their texts joined.
    std::vector<Piece> pieces() const;
    void rotate();
    // Ends the channel: its text stays readable, and what the last task still decodes of its audio is added to it.
    void stop();
    bool isActive() const;
    // No replaced or stopped task is still decoding audio it was given.
    bool isSettled() const;
    // Stops waiting for such tasks: they are cancelled and their pieces keep what they had delivered.
    void abandonUnsettled();

    SpeechCaptureChannel(platform::SpeechRecognizers& recognizers, QLocale locale, Callback onUpdate, Callback onError,
                         std::shared_ptr<AudioKeeper> keeper);

private:
    // A task whose audio has ended, still delivering into its piece of m_committed.
    struct Settling {
        qint64 generation = 0;
        qsizetype piece = 0;
        std::shared_ptr<platform::SpeechRecognitionTask> task;
        std::shared_ptr<HeardAudio> audio;
    };

    // With m_mutex held.
    std::optional<RecordingError> startTask();
    void commitPartial();
    // Commits the partial text as the piece the running task goes on delivering into once its audio has ended.
    void settleRunningTask();
    QString fullText() const;
    void handleResult(const std::optional<platform::SpeechRecognitionResult>& result,
                      const std::optional<QString>& error, qint64 generation);

    platform::SpeechRecognizers& m_recognizers;
    const QLocale m_locale;
    const Callback m_onUpdate;
    const Callback m_onError;
    const std::shared_ptr<AudioKeeper> m_keeper;

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::SpeechRecognizer> m_recognizer;
    std::shared_ptr<platform::SpeechAudioRequest> m_request;
    std::shared_ptr<platform::SpeechRecognitionTask> m_task;
    // The running task's audio.
    std::shared_ptr<HeardAudio> m_audio;
    QStringList m_committed;
    QString m_partial;
    qint64 m_generation = 0;
    bool m_active = false;
    // The running task has delivered its final result: nothing of its audio is left to decode.
    bool m_finalDelivered = false;
    std::vector<Settling> m_settling;
};
