// The installed speech model: what loading it costs, how long dictation waits for a 3 s utterance to be decoded,
// and whether decoding while recording gives what decoding the finished file gives.
//
// BM_LoadModel loads the model into a fresh model object (counter: resident memory the first load added).
// BM_TranscribeFile decodes a 3 s utterance from its file with the model loaded: the wait after the key goes up.
// BM_LiveBesideDictation starts a live recognition on the model dictation already loaded (counter: memory added).
// BM_DecodeWhileRecording feeds the same utterance in 1024-frame buffers at the pace of a 48 kHz microphone and
// times the wait from the end of the audio to the final text (counter "equalsFile": 1 when the text is the same
// as decoding the finished file).
// BM_MeetingBothSidesTalk gives a meeting's two note channels 12 s of speech each at the same time, at the pace of
// speech, and reports for each side the longest its live text stood still while its speaker talked
// ("micStillMs", "systemStillMs": the longest gap between two changes, or from the start to the first words) and
// the memory the second stream added ("addedMB").
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"

#include "SpokenSentence.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString utterance = QStringLiteral("please make a shopping list of apples and pears");

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

struct Recording {
    QTemporaryDir dir;
    QString path;
    std::vector<float> samples;
    int rate = 48000;
    double seconds = 0;

    Recording() {
        const QString voice = dir.filePath(QStringLiteral("voice.wav"));
        path = dir.filePath(QStringLiteral("recording.wav"));
        QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"),
                                                    QStringLiteral("-t"), utterance, QStringLiteral("-o"), voice});
        QProcess::execute(QStringLiteral("sox"), {voice, QStringLiteral("-r"), QStringLiteral("48000"), path});
        SF_INFO info{};
        if (SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info)) {
            samples.resize(size_t(info.frames));
            sf_readf_float(file, samples.data(), info.frames);
            sf_close(file);
            seconds = double(info.frames) / info.samplerate;
        }
    }
};

Recording& recording() {
    static Recording r;
    return r;
}

QString transcribe(platform::linux_::PocketsphinxModel& model) {
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    platform::TranscriptionPipelineConfig config;
    config.model = QStringLiteral("base.en");
    auto loaded = loader.load(config);
    auto* pipeline = std::get_if<std::shared_ptr<platform::TranscriptionPipeline>>(&loaded);
    if (!pipeline)
        return {};
    auto outcome = (*pipeline)->transcribe(recording().path, {});
    QStringList texts;
    if (auto* results = std::get_if<QList<platform::TranscriptionPipelineResult>>(&outcome)) {
        for (const auto& r : *results)
            texts.append(r.text);
    }
    return texts.join(QLatin1Char(' '));
}

void BM_LoadModel(benchmark::State& state) {
    long added = 0;
    for (auto _ : state) {
        const long before = residentKilobytes();
        platform::linux_::PocketsphinxModel model;
        QString error;
        if (!model.load(&error))
            state.SkipWithError(error.toUtf8().constData());
        // Later iterations reuse memory the earlier ones gave back: the first load is the one that counts.
        added = std::max(added, residentKilobytes() - before);
    }
    state.counters["residentMB"] = double(added) / 1024.0;
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TranscribeFile(benchmark::State& state) {
    platform::linux_::PocketsphinxModel model;
    transcribe(model);
    // The decoding runs on the model's own thread, so the process's CPU time tells what it costs on a quiet machine.
    const std::clock_t cpuBefore = std::clock();
    for (auto _ : state)
        benchmark::DoNotOptimize(transcribe(model));
    state.counters["audioSeconds"] = recording().seconds;
    state.counters["processCpuMs"] = benchmark::Counter(1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC,
                                                        benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TranscribeFile)->Unit(benchmark::kMillisecond);

struct Final {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    QString text;
};

void BM_LiveBesideDictation(benchmark::State& state) {
    long added = 0;
    for (auto _ : state) {
        platform::linux_::PocketsphinxModel model;
        transcribe(model);
        const long before = residentKilobytes();
        platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
        auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
        auto request = recognizer->makeRequest({});
        Final final;
        auto task = recognizer->recognitionTask(request, [&final](const auto& result, const auto&) {
            if (result && result->isFinal) {
                std::lock_guard lock(final.mutex);
                final.done = true;
                final.arrived.notify_all();
            }
        });
        request->appendAudio(recording().samples.data(), qsizetype(recording().samples.size()), 1, recording().rate);
        request->endAudio();
        std::unique_lock lock(final.mutex);
        final.arrived.wait(lock, [&] { return final.done; });
        added = residentKilobytes() - before;
    }
    state.counters["addedMB"] = double(added) / 1024.0;
}
BENCHMARK(BM_LiveBesideDictation)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeWhileRecording(benchmark::State& state) {
    platform::linux_::PocketsphinxModel model;
    const QString fromFile = transcribe(model);
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    bool equal = true;
    for (auto _ : state) {
        auto request = recognizer->makeRequest({});
        Final final;
        auto task = recognizer->recognitionTask(request, [&final](const auto& result, const auto&) {
            if (result && result->isFinal) {
                std::lock_guard lock(final.mutex);
                final.text = result->formattedString;
                final.done = true;
                final.arrived.notify_all();
            }
        });
        const std::vector<float>& samples = recording().samples;
        constexpr qsizetype frames = 1024;
        const auto bufferTime = std::chrono::microseconds(frames * 1000000 / recording().rate);
        auto next = std::chrono::steady_clock::now();
        for (qsizetype at = 0; at < qsizetype(samples.size()); at += frames) {
            request->appendAudio(samples.data() + at, std::min(frames, qsizetype(samples.size()) - at), 1,
                                 recording().rate);
            next += bufferTime;
            std::this_thread::sleep_until(next);
        }
        const auto end = std::chrono::steady_clock::now();
        request->endAudio();
        std::unique_lock lock(final.mutex);
        final.arrived.wait(lock, [&] { return final.done; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count());
        equal = equal && final.text == fromFile;
    }
    state.counters["equalsFile"] = equal ? 1 : 0;
}
BENCHMARK(BM_DecodeWhileRecording)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Speech of about `seconds` made by repeating a sentence without pauses long enough to end an utterance.
std::vector<float> continuousSpeech(const QString& text, double seconds) {
    return saidAgainFor(spokenSentence(text), seconds);
}

void BM_MeetingBothSidesTalk(benchmark::State& state) {
    const std::vector<float> mine =
        continuousSpeech(QStringLiteral("we should meet at the office tomorrow morning and talk about the plan"), 12);
    const std::vector<float> theirs =
        continuousSpeech(QStringLiteral("please make a shopping list of apples and pears and bread and milk"), 12);
    double micStill = 0;
    double systemStill = 0;
    long added = 0;
    for (auto _ : state) {
        platform::linux_::PocketsphinxModel model;
        transcribe(model);
        const long before = residentKilobytes();
        platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
        auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
        struct Side {
            std::mutex mutex;
            QString text;
            std::vector<std::chrono::steady_clock::time_point> changes;
        };
        Side mic;
        Side system;
        const auto handler = [](Side& side) {
            return [&side](const std::optional<platform::SpeechRecognitionResult>& result, const auto&) {
                if (!result)
                    return;
                std::lock_guard lock(side.mutex);
                if (result->formattedString != side.text) {
                    side.text = result->formattedString;
                    side.changes.push_back(std::chrono::steady_clock::now());
                }
            };
        };
        auto micRequest = recognizer->makeRequest({});
        auto systemRequest = recognizer->makeRequest({});
        auto micTask = recognizer->recognitionTask(micRequest, handler(mic));
        auto systemTask = recognizer->recognitionTask(systemRequest, handler(system));
        constexpr qsizetype frames = 1024;
        const auto bufferTime = std::chrono::microseconds(frames * 1000000 / 16000);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        const qsizetype total = qsizetype(std::min(mine.size(), theirs.size()));
        for (qsizetype at = 0; at < total; at += frames) {
            const qsizetype n = std::min(frames, total - at);
            micRequest->appendAudio(mine.data() + at, n, 1, 16000);
            systemRequest->appendAudio(theirs.data() + at, n, 1, 16000);
            next += bufferTime;
            std::this_thread::sleep_until(next);
        }
        const auto end = std::chrono::steady_clock::now();
        added = residentKilobytes() - before;
        const auto longestStill = [&](Side& side) {
            std::lock_guard lock(side.mutex);
            double longest = 0;
            auto previous = start;
            for (const auto& at : side.changes) {
                if (at > end)
                    break;
                longest = std::max(longest, std::chrono::duration<double, std::milli>(at - previous).count());
                previous = at;
            }
            return std::max(longest, std::chrono::duration<double, std::milli>(end - previous).count());
        };
        micStill = longestStill(mic);
        systemStill = longestStill(system);
        micTask->cancel();
        systemTask->cancel();
    }
    state.counters["micStillMs"] = micStill;
    state.counters["systemStillMs"] = systemStill;
    state.counters["addedMB"] = double(added) / 1024.0;
}
BENCHMARK(BM_MeetingBothSidesTalk)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
