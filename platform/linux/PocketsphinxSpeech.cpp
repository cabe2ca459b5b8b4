#include "platform/linux/PocketsphinxSpeech.h"

#include "platform/linux/PocketsphinxModel.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <sndfile.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::linux_ {

namespace {

bool isInstalledModelName(const QString& name) {
    return name.isEmpty() || name == QLatin1String("base.en");
}

bool isEnglish(const QString& language) {
    return language.isEmpty() || language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 ||
           language.startsWith(QLatin1String("en-"), Qt::CaseInsensitive) ||
           language.startsWith(QLatin1String("en_"), Qt::CaseInsensitive);
}

class FileTranscription final : public TranscriptionPipeline {
public:
    explicit FileTranscription(PocketsphinxModel& model) : m_model(model) {}

    TranscriptionOutcome<QList<TranscriptionPipelineResult>> transcribe(const QString& audioPath,
                                                                        const TranscriptionOptions& options) override {
        if (!isEnglish(options.language))
            return TranscriptionError{QStringLiteral("The installed speech model recognises English only.")};

        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(audioPath).constData(), SFM_READ, &info);
        if (!file) {
            return TranscriptionError{QStringLiteral("The recording couldn’t be read (%1).")
                                          .arg(QString::fromLocal8Bit(sf_strerror(nullptr)))};
        }

        struct Outcome {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            QString error;
            QList<TranscriptionPipelineResult> results;
        };
        auto outcome = std::make_shared<Outcome>();
        PocketsphinxModel::Listener listener;
        listener.utterance = [outcome](const QString& words) {
            if (words.isEmpty())
                return;
            std::lock_guard lock(outcome->mutex);
            outcome->results.append({words});
        };
        const auto finish = [outcome](const QString& error) {
            {
                std::lock_guard lock(outcome->mutex);
                outcome->finished = true;
                outcome->error = error;
            }
            outcome->done.notify_all();
        };
        listener.finished = [finish] { finish({}); };
        listener.failed = finish;

        const std::shared_ptr<PocketsphinxModel::Stream> stream = m_model.makeStream();
        m_model.start(stream, std::move(listener), false);
        constexpr sf_count_t framesPerRead = 4096;
        std::vector<float> buffer(size_t(framesPerRead) * size_t(std::max(info.channels, 1)));
        bool readFailed = false;
        for (;;) {
            const sf_count_t got = sf_readf_float(file, buffer.data(), framesPerRead);
            if (got <= 0) {
                readFailed = sf_error(file) != SF_ERR_NO_ERROR;
                break;
            }
            stream->append(buffer.data(), qsizetype(got), info.channels, info.samplerate);
        }
        const QString readError = QString::fromLocal8Bit(sf_strerror(file));
        sf_close(file);
        if (readFailed) {
            stream->cancel();
            return TranscriptionError{QStringLiteral("The recording couldn’t be read (%1).").arg(readError)};
        }
        stream->endAudio();

        std::unique_lock lock(outcome->mutex);
        outcome->done.wait(lock, [&] { return outcome->finished; });
        if (!outcome->error.isEmpty())
            return TranscriptionError{outcome->error};
        return outcome->results;
    }

private:
    PocketsphinxModel& m_model;
};

class Request final : public SpeechAudioRequest {
public:
    Request(std::shared_ptr<PocketsphinxModel::Stream> stream, SpeechRequestOptions options)
        : stream(std::move(stream)), options(options) {}

    void appendAudio(const float* samples, qsizetype frames, int channels, int sampleRate) override {
        stream->append(samples, frames, channels, sampleRate);
    }
    void endAudio() override { stream->endAudio(); }

    const std::shared_ptr<PocketsphinxModel::Stream> stream;
    const SpeechRequestOptions options;
    const void* owner = nullptr;
};

class Task final : public SpeechRecognitionTask {
public:
    explicit Task(std::shared_ptr<Request> request) : m_request(std::move(request)) {}
    void cancel() override { m_request->stream->cancel(); }

private:
    std::shared_ptr<Request> m_request;
};

// A task's text is every utterance it heard, joined, followed by the words of the one being spoken.
struct TaskText {
    QStringList utterances;
    QString current;

    QString joined() const {
        QStringList pieces = utterances;
        if (!current.isEmpty())
            pieces.append(current);
        return pieces.join(QLatin1Char(' '));
    }
};

class Recognizer final : public SpeechRecognizer {
public:
    explicit Recognizer(PocketsphinxModel& model) : m_model(model) {}

    bool isAvailable() const override { return m_model.isInstalled(); }
    bool supportsOnDeviceRecognition() const override { return true; }

    std::shared_ptr<SpeechAudioRequest> makeRequest(const SpeechRequestOptions& options) override {
        auto request = std::make_shared<Request>(m_model.makeStream(), options);
        request->owner = &m_model;
        return request;
    }

    std::shared_ptr<SpeechRecognitionTask> recognitionTask(const std::shared_ptr<SpeechAudioRequest>& request,
                                                           SpeechResultHandler handler) override {
        auto ours = std::dynamic_pointer_cast<Request>(request);
        if (!ours || ours->owner != &m_model || !handler)
            return nullptr;
        // Listener calls all come from the one decoding thread, so the text needs no lock.
        auto text = std::make_shared<TaskText>();
        const bool partials = ours->options.shouldReportPartialResults;
        PocketsphinxModel::Listener listener;
        listener.hypothesis = [text, handler, partials](const QString& words) {
            text->current = words;
            if (partials)
                handler(SpeechRecognitionResult{text->joined(), false}, std::nullopt);
        };
        listener.utterance = [text, handler, partials](const QString& words) {
            text->current.clear();
            if (!words.isEmpty())
                text->utterances.append(words);
            if (partials)
                handler(SpeechRecognitionResult{text->joined(), false}, std::nullopt);
        };
        listener.finished = [text, handler] { handler(SpeechRecognitionResult{text->joined(), true}, std::nullopt); };
        listener.failed = [handler](const QString& message) { handler(std::nullopt, message); };
        m_model.start(ours->stream, std::move(listener), partials);
        return std::make_shared<Task>(std::move(ours));
    }

private:
    PocketsphinxModel& m_model;
};

} // namespace

PocketsphinxTranscriptionLoader::PocketsphinxTranscriptionLoader(PocketsphinxModel& model) : m_model(model) {}

TranscriptionOutcome<std::shared_ptr<TranscriptionPipeline>>
PocketsphinxTranscriptionLoader::load(const TranscriptionPipelineConfig& config) {
    if (!isInstalledModelName(config.model))
        return TranscriptionError{QStringLiteral("The speech model “%1” isn’t installed.").arg(config.model)};
    QString error;
    if (!m_model.load(&error))
        return TranscriptionError{error};
    return std::shared_ptr<TranscriptionPipeline>(std::make_shared<FileTranscription>(m_model));
}

PocketsphinxSpeechRecognizers::PocketsphinxSpeechRecognizers(PocketsphinxModel& model) : m_model(model) {}

SpeechAuthorization PocketsphinxSpeechRecognizers::authorizationStatus() const {
    return m_model.isInstalled() ? SpeechAuthorization::authorized : SpeechAuthorization::denied;
}

void PocketsphinxSpeechRecognizers::requestAuthorization(QObject* context,
                                                         std::function<void(SpeechAuthorization)> reply) {
    QMetaObject::invokeMethod(
        context, [reply = std::move(reply), status = authorizationStatus()] { reply(status); }, Qt::QueuedConnection);
}

std::shared_ptr<SpeechRecognizer> PocketsphinxSpeechRecognizers::recognizer(const QLocale& locale) {
    if (locale.language() != QLocale::English && locale.language() != QLocale::C)
        return nullptr;
    return std::make_shared<Recognizer>(m_model);
}

} // namespace platform::linux_
