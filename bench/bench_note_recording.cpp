// A one-hour meeting through the note recorder, fed faster than real time: both inputs deliver their audio on
// threads of their own, a recogniser turns every 0.4 s of audio into a word (on the thread that hands it the
// audio, as a real one works beside the capture), and the recorder's clock is advanced by hand.
//
// The recogniser is a stand-in for the real one, which decodes about ten times faster than real time on one core
// and would take hours here: this measures what the recorder and its speech channels cost, not speech decoding.
//
// Counters: "max_stall_ms", the longest piece of main-thread work while recording (one simulated second's ticks
// plus the queued transcript refreshes); "finish_ms", the stop and the finish that stores the hour's transcript;
// "rss_10min_MB" and "rss_60min_MB", the resident memory after 10 and after 60 minutes; "transcript_kB", the size of
// the live transcript at the end (what memory may grow by).
#include "RecorderWorld.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int sampleRate = 16000;

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * 4096.0 / (1024.0 * 1024.0) : 0;
}

// A request that keeps no audio: it counts samples and says one more word for every 0.4 s of them.
class CountingRequest final : public platform::SpeechAudioRequest {
public:
    void appendAudio(const float*, qsizetype frames, int, int rate) override {
        platform::SpeechResultHandler handler;
        QString text;
        {
            std::lock_guard lock(mutex);
            if (ended || !this->handler)
                return;
            samples += frames;
            const qint64 words = samples * 10 / (qint64(rate) * 4);
            if (words == spoken)
                return;
            spoken = words;
            text = QStringLiteral("word ").repeated(int(words)).trimmed();
            handler = this->handler;
        }
        handler(platform::SpeechRecognitionResult{text, false}, std::nullopt);
    }
    void endAudio() override {
        std::lock_guard lock(mutex);
        ended = true;
    }

    std::mutex mutex;
    platform::SpeechResultHandler handler;
    qint64 samples = 0;
    qint64 spoken = 0;
    bool ended = false;
};

class CountingTask final : public platform::SpeechRecognitionTask {
public:
    explicit CountingTask(std::shared_ptr<CountingRequest> request) : m_request(std::move(request)) {}
    void cancel() override {
        std::lock_guard lock(m_request->mutex);
        m_request->handler = nullptr;
    }

private:
    std::shared_ptr<CountingRequest> m_request;
};

class CountingRecognizer final : public platform::SpeechRecognizer {
public:
    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<platform::SpeechAudioRequest> makeRequest(const platform::SpeechRequestOptions&) override {
        return std::make_shared<CountingRequest>();
    }
    std::shared_ptr<platform::SpeechRecognitionTask>
    recognitionTask(const std::shared_ptr<platform::SpeechAudioRequest>& request,
                    platform::SpeechResultHandler handler) override {
        auto ours = std::static_pointer_cast<CountingRequest>(request);
        {
            std::lock_guard lock(ours->mutex);
            ours->handler = std::move(handler);
        }
        return std::make_shared<CountingTask>(std::move(ours));
    }
};

class CountingRecognizers final : public platform::SpeechRecognizers {
public:
    platform::SpeechAuthorization authorizationStatus() const override {
        return platform::SpeechAuthorization::authorized;
    }
    void requestAuthorization(QObject*, std::function<void(platform::SpeechAuthorization)> reply) override {
        reply(platform::SpeechAuthorization::authorized);
    }
    std::shared_ptr<platform::SpeechRecognizer> recognizer(const QLocale&) override {
        return std::make_shared<CountingRecognizer>();
    }
};

void BM_HourLongMeeting(benchmark::State& state) {
    for (auto _ : state) {
        MemoryUserDefaults defaults;
        FakeClock clock;
        NotesManager notes{defaults, clock};
        NotificationCenter center;
        FakePermissions permissions;
        CountingRecognizers recognizers;
        FakeAudioCapture microphone;
        microphone.format = {sampleRate, 1, platform::SampleFormat::int16};
        FakeSystemAudioCapture systemAudio;
        NoteRecordingManager recorder(
            notes, center, NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
            QLocale(QLocale::English));
        recorder.start(NoteRecordingKind::meeting);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (recorder.status() != NoteRecorder::Status::recording || !recorder.isSystemAudioRunning()) {
            state.SkipWithError("the meeting did not start");
            return;
        }

        double maxStall = 0;
        double rss10 = 0;
        // Buffers per simulated second: 1024 frames of microphone, 1600 of system audio.
        const int micBuffers = sampleRate / int(platform::AudioCapture::bufferFrames) + 1;
        for (int second = 1; second <= 3600; ++second) {
            microphone.deliver(micBuffers, 0.1);
            systemAudio.deliver(10, 1600, 0.1f);
            QElapsedTimer slice;
            slice.start();
            clock.advance(1.0);
            QCoreApplication::processEvents();
            maxStall = std::max(maxStall, double(slice.nsecsElapsed()) / 1e6);
            if (second == 600)
                rss10 = residentMegabytes();
        }
        const double rss60 = residentMegabytes();
        const QString transcript = recorder.liveTranscript();
        QElapsedTimer slice;
        slice.start();
        recorder.stop();
        clock.advance(NoteRecordingManager::finishDelay);
        const double finish = double(slice.nsecsElapsed()) / 1e6;
        if (recorder.status() != NoteRecorder::Status::idle || notes.notes().first().rawTranscript->isEmpty()) {
            state.SkipWithError("the meeting was not stored");
            return;
        }

        state.counters["max_stall_ms"] = maxStall;
        state.counters["finish_ms"] = finish;
        state.counters["rss_10min_MB"] = rss10;
        state.counters["rss_60min_MB"] = rss60;
        state.counters["transcript_kB"] = double(transcript.size() * 2) / 1024.0;
    }
}
BENCHMARK(BM_HourLongMeeting)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
