#pragma once

#include "notes/NotesManager.h"
#include "platform/SpeechRecognizer.h"

#include <QLocale>
#include <QObject>

#include <memory>

// Finishes, after a start, the recordings whose process ended before the recogniser had decoded all they heard (a
// quit, a signal, the display lost): each piece kept with its audio is decoded again, whole, as it was decoded while
// recording, so the words are the ones it would have given; they take the piece's place, after the words decoded
// before the end, and the recording's whole transcript is stored on its note. One piece is decoded at a time, on
// the recogniser's threads. Until the words are stored, the notes store keeps the audio, so a process that ends
// meanwhile leaves it to the next start. Audio that cannot be read, or a recogniser that cannot decode it, is said
// in a notice.
class RecordingRecovery : public QObject {
    Q_OBJECT
public:
    RecordingRecovery(NotesManager& notes, platform::SpeechRecognizers& recognizers, QLocale locale,
                      QObject* parent = nullptr);
    ~RecordingRecovery() override;

    // Begins with what the notes store found at its start; does nothing when there is nothing to decode.
    void start();
    bool isRecovering() const { return !m_queue.isEmpty(); }

signals:
    // A message for the user, about a recording whose kept audio could not be read or decoded.
    void notice(const QString& message);

private:
    // Decodes the next piece with audio of the first recording in the queue, or stores that recording's words when
    // none is left.
    void next();
    void decoded(qint64 generation, const QString& text);
    void failed(qint64 generation, const QString& message);
    void cancelTask();
    QString noteTitle(const QUuid& noteID) const;

    NotesManager& m_notes;
    platform::SpeechRecognizers& m_recognizers;
    const QLocale m_locale;
    QList<InterruptedRecording> m_queue;
    // Where the piece being decoded is in the first recording.
    qsizetype m_side = 0;
    qsizetype m_piece = 0;
    double m_seconds = 0;
    qint64 m_generation = 0;
    std::shared_ptr<platform::SpeechRecognitionTask> m_task;
};
