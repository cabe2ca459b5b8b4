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
//
// BM_TranscriptKeptAtOneHour: the write of the transcript so far at the end of a one-hour meeting, the recorder on
// the real store on the disk next to 1,000 other notes of 2 KB each (a 2.5 MB archive). An hour of words (4,500 a
// side, in 72 pieces, as 50 s rotations leave them) is in the channels; each iteration hears a few more and runs the
// 0.25 s ticks up to the one that hands the transcript to the notes store, which writes it at once. Counters:
// "write_tick_ms", the median main-thread time of that tick (the slowest in "write_tick_max_ms"); "plain_tick_ms",
// the median of the other ticks (refreshing the live transcript, as every tick does); "archive_write_ms", writing the
// whole archive with the hour's transcript on its note, as the end of the recording does once.
#include "RecorderWorld.h"

#include "FakeSpeechRecognizer.h"
#include "Median.h"
#include "platform/linux/SqliteUserDefaults.h"
#include "Resident.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int sampleRate = 16000;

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
    // As a recogniser does, the end of the audio brings the final words.
    void endAudio() override {
        platform::SpeechResultHandler handler;
        QString text;
        {
            std::lock_guard lock(mutex);
            if (ended)
                return;
            ended = true;
            handler = this->handler;
            text = QStringLiteral("word ").repeated(int(spoken)).trimmed();
        }
        if (handler)
            handler(platform::SpeechRecognitionResult{text, true}, std::nullopt);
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

QString wordsFrom(int first, int count) {
    static const QStringList vocabulary =
        QStringLiteral(
            "we should ship the new version next week if the tests pass and the client agrees to the price so let us "
            "check the numbers again on friday before the call with marketing about the launch plan")
            .split(QLatin1Char(' '));
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(vocabulary.at((first + i) % vocabulary.size()));
    return words.join(QLatin1Char(' '));
}

void BM_TranscriptKeptAtOneHour(benchmark::State& state) {
    QTemporaryDir home;
    FakeClock clock;
    platform::linux_::SqliteUserDefaults defaults(home.path(), clock);
    NotesManager notes(defaults, clock);
    const QString line = QStringLiteral("\u2610 call Bj\u00F6rn about the \u201Cplan\u201D and the caf\u00E9 order\n");
    for (int n = 0; n < 1000; ++n)
        notes.createNote(QStringLiteral("Note %1\n").arg(n) + line.repeated(2048 / int(line.size())));
    notes.save();
    NotificationCenter center;
    FakePermissions permissions;
    FakeSpeechRecognizers recognizers;
    FakeAudioCapture microphone;
    FakeSystemAudioCapture systemAudio;
    NoteRecordingManager recorder(notes, center,
                                  NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                                  QLocale(QLocale::English));
    recorder.start(NoteRecordingKind::meeting);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    auto& tasks = recognizers.shared->tasks;
    if (recorder.status() != NoteRecorder::Status::recording || tasks.size() != 2) {
        state.SkipWithError("the meeting did not start");
        return;
    }
    // The newest two tasks are the running ones, the microphone's first: the channels rotate together, and a final
    // result for each side in turn (each rotating its channel onto a new task) keeps that order.
    int spoken = 0;
    for (int piece = 0; piece < 72; ++piece) {
        tasks.at(tasks.size() - 2)->deliver(wordsFrom(spoken, 62), true);
        tasks.at(tasks.size() - 2)->deliver(wordsFrom(spoken + 7, 62), true);
        spoken += 62;
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The recording has run for an hour.
    clock.advance(3600.0);

    std::vector<double> writeTicks;
    std::vector<double> plainTicks;
    QString lastHeard;
    for (auto _ : state) {
        lastHeard = wordsFrom(spoken++, 8);
        tasks.at(tasks.size() - 2)->deliver(lastHeard, false);
        bool written = false;
        for (int tick = 0; !written; ++tick) {
            if (tick > 2 * NoteRecordingManager::transcriptKeepInterval / NoteRecordingManager::tickInterval) {
                state.SkipWithError("the transcript was not written");
                return;
            }
            const QByteArray kept = defaults.dataValue(NotesManager::recordingKey);
            QElapsedTimer slice;
            slice.start();
            clock.advance(NoteRecordingManager::tickInterval);
            const double ms = double(slice.nsecsElapsed()) / 1e6;
            written = defaults.dataValue(NotesManager::recordingKey) != kept;
            (written ? writeTicks : plainTicks).push_back(ms);
        }
    }
    const QString transcript = recorder.liveTranscript();
    const QUuid target = recorder.targetNoteID().value_or(QUuid());
    recorder.stop();
    clock.advance(NoteRecordingManager::finishDelay);
    QElapsedTimer archive;
    archive.start();
    notes.save();
    const double archiveMs = double(archive.nsecsElapsed()) / 1e6;
    if (!defaults.dataValue(NotesManager::noteKey(target)).contains(lastHeard.toUtf8())) {
        state.SkipWithError("the transcript did not reach the store");
        return;
    }
    state.counters["write_tick_ms"] = median(writeTicks);
    state.counters["write_tick_max_ms"] = *std::max_element(writeTicks.begin(), writeTicks.end());
    state.counters["plain_tick_ms"] = median(plainTicks);
    state.counters["archive_write_ms"] = archiveMs;
    state.counters["words"] = double(transcript.split(QRegularExpression(QStringLiteral("\\s+"))).size() - 2);
}
BENCHMARK(BM_TranscriptKeptAtOneHour)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
