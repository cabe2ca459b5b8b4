#include "platform/linux/PocketsphinxSpeech.h"

#include "platform/MainThread.h"
#include "platform/linux/ByteRing.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/WrittenSpeech.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <sndfile.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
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

// What a decoding of one recording gathers on the decoding thread, and waits for.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QString error;
    SentenceWriter heard;
    QList<TranscriptionPipelineResult> results;

    void finish(const QString& message) {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            error = message;
            // The recording is over, and with it its last sentence: each sentence is one result.
            for (const QString& sentence : heard.sentences())
                results.append({sentence});
        }
        done.notify_all();
    }

    TranscriptionOutcome<QList<TranscriptionPipelineResult>> wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
        if (!error.isEmpty())
            return TranscriptionError{error};
        return results;
    }

    static PocketsphinxModel::Listener listener(const std::shared_ptr<Outcome>& outcome) {
        PocketsphinxModel::Listener listener;
        listener.utterance = [outcome](const QString& words, double pause) {
            std::lock_guard lock(outcome->mutex);
            outcome->heard.add(words, pause);
        };
        listener.finished = [outcome] { outcome->finish({}); };
        listener.failed = [outcome](const QString& message) { outcome->finish(message); };
        return listener;
    }
};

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

        auto outcome = std::make_shared<Outcome>();
        const std::shared_ptr<PocketsphinxModel::Stream> stream = m_model.makeStream();
        // The file holds every utterance whole: each is normalised by the mean of all its frames.
        PocketsphinxModel::Decoding decoding;
        decoding.wholeUtterances = true;
        m_model.start(stream, Outcome::listener(outcome), decoding);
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
        return outcome->wait();
    }

private:
    PocketsphinxModel& m_model;
};

// Decodes a recording as it is made. The capture's thread only copies each buffer into a ring; a thread of the
// session's own takes the frames out, turns them into the samples a reader of the finished file gets, and hands
// them to the model's decoding thread.
class LiveSession final : public LiveTranscription {
public:
    LiveSession(PocketsphinxModel& model, const AudioFormat& format)
        : m_format(format), m_ring(size_t(format.bytesPerFrame()) * size_t(format.sampleRate) * ringSeconds),
          m_stream(model.makeStream()), m_outcome(std::make_shared<Outcome>()) {
        PocketsphinxModel::Decoding decoding;
        decoding.onePass = true;
        model.start(m_stream, Outcome::listener(m_outcome), decoding);
        m_feeder = std::thread([this] { feed(); });
    }

    ~LiveSession() override {
        m_cancelled.store(true, std::memory_order_release);
        wake();
        m_feeder.join();
        m_stream->cancel();
        m_outcome->finish(QStringLiteral("The live transcription was stopped."));
    }

    void append(const AudioBuffer& buffer) override {
        if (m_lost.load(std::memory_order_relaxed))
            return;
        const bool taken = buffer.format == m_format && buffer.data && buffer.frameCount >= 0 &&
                           m_ring.push(buffer.data, size_t(buffer.frameCount) * size_t(m_format.bytesPerFrame()));
        if (!taken)
            m_lost.store(true, std::memory_order_release);
        wake();
    }

    void endAudio() override {
        m_ended.store(true, std::memory_order_release);
        wake();
    }

    TranscriptionOutcome<QList<TranscriptionPipelineResult>> results() override { return m_outcome->wait(); }

private:
    // The feeder needs a few milliseconds per buffer; this much room outlasts any stall it could meet.
    static constexpr int ringSeconds = 4;
    static constexpr size_t framesPerTake = 4096;

    // Never blocks: a futex wake-up, made only when the feeder sleeps.
    void wake() {
        m_signal.fetch_add(1, std::memory_order_release);
        m_signal.notify_one();
    }

    void feed() {
        const size_t frameBytes = size_t(m_format.bytesPerFrame());
        std::vector<unsigned char> bytes(framesPerTake * frameBytes);
        std::vector<float> samples(framesPerTake * size_t(m_format.channelCount));
        const auto drain = [&] {
            while (const size_t got = m_ring.pop(bytes.data(), bytes.size())) {
                const size_t frames = got / frameBytes;
                toFloat(bytes.data(), frames * size_t(m_format.channelCount), samples.data());
                m_stream->append(samples.data(), qsizetype(frames), m_format.channelCount, m_format.sampleRate);
            }
        };
        const auto lost = [&] {
            if (!m_lost.load(std::memory_order_acquire))
                return false;
            m_stream->cancel();
            m_outcome->finish(QStringLiteral("Part of the recording didn’t reach the live transcription."));
            return true;
        };
        for (;;) {
            const unsigned seen = m_signal.load(std::memory_order_acquire);
            if (m_cancelled.load(std::memory_order_acquire))
                return;
            if (lost())
                return;
            drain();
            // Everything pushed before the end was marked is in the ring now, and a loss before it is seen.
            if (m_ended.load(std::memory_order_acquire)) {
                drain();
                if (lost())
                    return;
                m_stream->endAudio();
                return;
            }
            m_signal.wait(seen, std::memory_order_acquire);
        }
    }

    // The samples libsndfile reads from the recording's file: integers scaled by the same powers of two.
    void toFloat(const unsigned char* from, size_t count, float* to) const {
        switch (m_format.sampleFormat) {
        case SampleFormat::int16:
            scaled<int16_t>(from, count, to, 1.0f / 32768.0f);
            break;
        case SampleFormat::int32:
            scaled<int32_t>(from, count, to, 1.0f / 2147483648.0f);
            break;
        case SampleFormat::float32:
            std::memcpy(to, from, count * sizeof(float));
            break;
        }
    }

    template <typename Sample> static void scaled(const unsigned char* from, size_t count, float* to, float factor) {
        for (size_t i = 0; i < count; ++i) {
            Sample v;
            std::memcpy(&v, from + i * sizeof v, sizeof v);
            to[i] = float(v) * factor;
        }
    }

    const AudioFormat m_format;
    ByteRing m_ring;
    const std::shared_ptr<PocketsphinxModel::Stream> m_stream;
    const std::shared_ptr<Outcome> m_outcome;
    std::atomic<unsigned> m_signal{0};
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_cancelled{false};
    std::thread m_feeder;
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

// A task's text is the sentences of every utterance it heard, followed by the words of the one being spoken.
struct TaskText {
    SentenceWriter heard;
    QString current;
    double pause = 0;

    QString joined() const { return heard.text(current, pause); }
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
        listener.hypothesis = [text, handler, partials](const QString& words, double pause) {
            text->current = words;
            text->pause = pause;
            if (partials)
                handler(SpeechRecognitionResult{text->joined(), false}, std::nullopt);
        };
        listener.utterance = [text, handler, partials](const QString& words, double pause) {
            text->current.clear();
            text->heard.add(words, pause);
            if (partials)
                handler(SpeechRecognitionResult{text->joined(), false}, std::nullopt);
        };
        listener.finished = [text, handler] { handler(SpeechRecognitionResult{text->joined(), true}, std::nullopt); };
        listener.failed = [handler](const QString& message) { handler(std::nullopt, message); };
        PocketsphinxModel::Decoding decoding;
        decoding.hypotheses = partials;
        // A note's channel gives the decoder up to the other side of a meeting, or to a dictation, in the middle of
        // a long utterance.
        decoding.interruptible = true;
        m_model.start(ours->stream, std::move(listener), decoding);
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

std::shared_ptr<LiveTranscription> PocketsphinxTranscriptionLoader::startLiveTranscription(
    const TranscriptionPipelineConfig& config, const AudioFormat& format, const TranscriptionOptions& options) {
    // Whatever this engine could not decode live, transcribing the file reports in its own words.
    if (!isInstalledModelName(config.model) || !isEnglish(options.language) || format.sampleRate <= 0 ||
        format.channelCount <= 0)
        return nullptr;
    return std::make_shared<LiveSession>(m_model, format);
}

PocketsphinxSpeechRecognizers::PocketsphinxSpeechRecognizers(PocketsphinxModel& model) : m_model(model) {}

SpeechAuthorization PocketsphinxSpeechRecognizers::authorizationStatus() const {
    return m_model.isInstalled() ? SpeechAuthorization::authorized : SpeechAuthorization::denied;
}

void PocketsphinxSpeechRecognizers::requestAuthorization(QObject* context,
                                                         std::function<void(SpeechAuthorization)> reply) {
    Handback(context).post([reply = std::move(reply), status = authorizationStatus()] { reply(status); });
}

std::shared_ptr<SpeechRecognizer> PocketsphinxSpeechRecognizers::recognizer(const QLocale& locale) {
    if (locale.language() != QLocale::English && locale.language() != QLocale::C)
        return nullptr;
    return std::make_shared<Recognizer>(m_model);
}

} // namespace platform::linux_
