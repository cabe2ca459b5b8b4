#include "dictation/DictationTranscriber.h"

#include "dictation/DictationModel.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

DictationTranscriber::DictationTranscriber(DictationModel& model, QObject* parent)
    : QObject(parent), m_model(model), m_smartVoiceEngine(SmartVoiceEngine::withRules()) {}

QString DictationTranscriber::cleanTranscript(const QString& text) {
    QString cleaned = text;
    cleaned.replace(QRegularExpression(QStringLiteral("\\[(?:BLANK_AUDIO|SILENCE)\\]|<\\|nospeech\\|>")),
                    QStringLiteral(" "));
    cleaned.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return cleaned.trimmed();
}

void DictationTranscriber::holdRecording(std::shared_ptr<platform::LiveTranscription> live, QString lost) {
    m_liveTranscription = std::move(live);
    m_recordingLost = std::move(lost);
}

void DictationTranscriber::reset() {
    m_liveTranscription.reset();
    m_recordingLost.clear();
}

void DictationTranscriber::transcribeRecording(const QString& path, Transcribed done) {
    const DictationModel::Pipeline pipeline = m_model.pipeline();
    if (!pipeline) {
        done(DictationFailure{dictationErrorMessage(DictationError::modelUnavailable)});
        return;
    }
    using Outcome = platform::TranscriptionOutcome<QList<platform::TranscriptionPipelineResult>>;
    auto transcribed = QtConcurrent::run(
        [pipeline, live = std::exchange(m_liveTranscription, {}), path, lost = m_recordingLost]() -> Outcome {
            // Most of the recording was decoded while it was made. The file, which holds the same audio, is decoded
            // only when that went wrong, and there is none when it could not be written.
            if (live) {
                Outcome heard = live->results();
                if (std::holds_alternative<QList<platform::TranscriptionPipelineResult>>(heard))
                    return heard;
            }
            if (path.isEmpty())
                return platform::TranscriptionError{lost};
            return pipeline->transcribe(path, platform::TranscriptionOptions());
        });
    platform::deliverLater(transcribed, this, [this, path, done = std::move(done)](const Outcome& outcome) {
        if (const auto* error = std::get_if<platform::TranscriptionError>(&outcome)) {
            done(DictationFailure{error->description});
            return;
        }
        QStringList texts;
        for (const platform::TranscriptionPipelineResult& result :
             std::get<QList<platform::TranscriptionPipelineResult>>(outcome))
            texts.append(result.text);
        const QString text = cleanTranscript(texts.join(QLatin1Char(' ')));
        QFile::remove(path);
        // Without the file, silence cannot be told from what the file would have held: its failure is the reason.
        if (text.isEmpty()) {
            done(DictationFailure{m_recordingLost.isEmpty() ? dictationErrorMessage(DictationError::noSpeechDetected)
                                                            : m_recordingLost});
            return;
        }
        done(text);
    });
}

void DictationTranscriber::understand(const QString& text, std::function<void(const QString& text)> done) {
    platform::deliverLater(m_smartVoiceEngine.process(text), this,
                           [done = std::move(done)](const SmartVoiceResult& result) { done(result.text); });
}
