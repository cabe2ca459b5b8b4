/*
 * Finishes recordings cut off by an earlier exit, one audio piece at a time. start takes the queue
 * from the notes store, then next walks the sides and pieces. m_side and m_piece act as a cursor
 * that persists between calls. A piece with audio goes to an on-device recognition task and next
 * returns. A final result reaches decoded, which stores the text and resumes the walk. An error
 * reaches failed, which leaves that recording for the next start and goes on. A recording whose
 * pieces all have words is written back as its transcript.
 */
#include "notes/RecordingRecovery.h"

#include "base/TextRules.h"
#include "notes/RecordingChannels.h"
#include "notes/SpeechCaptureChannel.h"
#include "platform/MainThread.h"

#include <cmath>

RecordingRecovery::RecordingRecovery(NotesManager& notes, platform::SpeechRecognizers& recognizers, QLocale locale,
                                     QObject* parent)
    : QObject(parent), m_notes(notes), m_recognizers(recognizers), m_locale(std::move(locale)) {}

RecordingRecovery::~RecordingRecovery() {
    cancelTask();
}

void RecordingRecovery::start() {
    platform::checkMainThread("RecordingRecovery::start");
    if (isRecovering())
        return;
    m_queue = m_notes.recordingsToRecover();
    m_notes.removeStrayRecordingAudio();
    m_side = 0;
    m_piece = 0;
    next();
}

void RecordingRecovery::cancelTask() {
    ++m_generation;
    // The generation is bumped and m_task cleared before cancel runs, so any result the cancel
    // sets off is ignored by decoded and failed.
    if (const auto task = std::exchange(m_task, nullptr))
        task->cancel();
}

QString RecordingRecovery::noteTitle(const QUuid& noteID) const {
    const qsizetype i = m_notes.indexOf(noteID);
    if (i >= 0) {
        for (const QString& line : TextRules::splitLines(m_notes.notes().at(i).body)) {
            if (!line.trimmed().isEmpty())
                return line.trimmed();
        }
    }
    return QStringLiteral("a recording");
}

void RecordingRecovery::next() {
    while (!m_queue.isEmpty()) {
        InterruptedRecording& recording = m_queue.first();
        // The loop resets m_piece only when moving to the next side, so after decoded the walk
        // resumes at the piece after the one just done.
        for (; m_side < recording.sides.size(); ++m_side, m_piece = 0) {
            QList<KeptPiece>& side = recording.sides[m_side];
            for (; m_piece < side.size(); ++m_piece) {
                KeptPiece& piece = side[m_piece];
                if (!piece.hasAudio())
                    continue;
                QString keptAside;
                const auto clip = m_notes.keptRecordingAudio(piece, &keptAside);
                // Unreadable audio is dropped from the piece, which keeps its text, and the walk
                // goes on. keptAside, when set, is named in the notice.
                if (!clip) {
                    // The words decoded before the end stand for the piece.
                    const QString where =
                        keptAside.isEmpty() ? QString()
                        : piece.audioFile   ? QStringLiteral(" It is kept unchanged as \u201c%1\u201d.").arg(keptAside)
                                            : QStringLiteral(" It is kept unchanged under \u201c%1\u201d in %2.")
                                                .arg(keptAside, m_notes.storeLocation());
                    piece.dropAudio();
                    emit notice(QStringLiteral("Part of the audio of \u201c%1\u201d that was not yet transcribed "
                                               "when Stowly ended could not be read.%2 The words heard before it are "
                                               "on the note.")
                                    .arg(noteTitle(recording.noteID), where));
                    continue;
                }
                m_seconds = clip->seconds();
                const std::shared_ptr<platform::SpeechRecognizer> recognizer = m_recognizers.recognizer(m_locale);
                // Without an available recognizer, or one that cannot decode on the device, the
                // current recording fails with the matching message. failed then moves on to the
                // next recording.
                if (!recognizer || !recognizer->isAvailable() || !recognizer->supportsOnDeviceRecognition()) {
                    failed(m_generation, !recognizer || !recognizer->isAvailable()
                                             ? SpeechCaptureChannel::unavailableMessage
                                             : SpeechCaptureChannel::noOnDeviceMessage);
                    return;
                }
                // As the recording's channel asked for it, so the audio decodes as it did then.
                platform::SpeechRequestOptions options;
                options.shouldReportPartialResults = true;
                options.requiresOnDeviceRecognition = true;
                options.addsPunctuation = true;
                const std::shared_ptr<platform::SpeechAudioRequest> request = recognizer->makeRequest(options);
                const qint64 generation = ++m_generation;
                const platform::Handback back(this);
                m_task = recognizer->recognitionTask(
                    request, [this, back, generation](const std::optional<platform::SpeechRecognitionResult>& result,
                                                      const std::optional<QString>& error) {
                        // Errors mentioning cancellation are ignored, since cancelTask causes
                        // them. Partial results are ignored too, and only a final one carries the
                        // piece's text. Both are posted back through back before they touch this
                        // object.
                        if (error && !error->contains(QLatin1String("cancel"), Qt::CaseInsensitive))
                            back.post([this, generation, message = *error] { failed(generation, message); });
                        else if (result && result->isFinal)
                            back.post(
                                [this, generation, text = result->formattedString] { decoded(generation, text); });
                    });
                if (!m_task) {
                    failed(generation, SpeechCaptureChannel::unavailableMessage);
                    return;
                }
                // About a second at a time, as a capture hands it over.
                const qsizetype step = std::max(clip->sampleRate, 1);
                const qsizetype total = qsizetype(clip->samples.size());
                for (qsizetype at = 0; at < total; at += step)
                    request->appendAudio(clip->samples.data() + at, std::min(step, total - at), 1, clip->sampleRate);
                request->endAudio();
                return;
            }
        }
        // Every piece has its words: the recording is whole.
        const bool meeting = recording.kind == NoteRecordingKind::meeting;
        m_notes.finishRecoveredRecording(recording.noteID, RecordingChannels::transcript(meeting, recording.sides));
        m_queue.removeFirst();
        m_side = 0;
        m_piece = 0;
    }
}

void RecordingRecovery::decoded(qint64 generation, const QString& text) {
    if (generation != m_generation || m_queue.isEmpty())
        return;
    m_task.reset();
    KeptPiece& piece = m_queue.first().sides[m_side][m_piece];
    // With its audio dropped, the piece no longer counts as pending, and next continues from the
    // following piece.
    piece.text = text.trimmed();
    piece.dropAudio();
    ++m_piece;
    next();
}

// The recording stays kept, words and audio, for the next start; the others go on.
void RecordingRecovery::failed(qint64 generation, const QString& message) {
    if (generation != m_generation || m_queue.isEmpty())
        return;
    cancelTask();
    const InterruptedRecording recording = m_queue.takeFirst();
    m_side = 0;
    m_piece = 0;
    // m_seconds is the length of the last clip started, shown rounded and at least 1 s, so 0.3
    // gives 1 and 2.6 gives 3.
    const long seconds = std::lround(std::max(m_seconds, 1.0));
    emit notice(QStringLiteral("Stowly could not transcribe the last %1 s of \u201c%2\u201d: %3 The words heard before "
                               "them are on the note; the audio is kept and transcribed at the next start.")
                    .arg(seconds)
                    .arg(noteTitle(recording.noteID), message));
    next();
}
