// What a voice note or a meeting holds in memory while it is recognised, and what stays after it: the note recorder on
// the installed speech model, fed speech on every side (flite's "rms" voice saying a sentence, then a pause, over and
// over) at a chosen speed. The recorder's clock moves with the audio, so its turns of the recognition request come
// every 50 s of audio, as they do at the pace of speech.
//
// BM_RecordingMemory/meeting:<0|1>/minutes:<m>/speed:<x>/pause:<p>: a voice note (0) or a meeting (1, both sides
// speaking at once) of m minutes of audio fed x times faster than it is spoken, each sentence followed by p seconds
// of silence (a pause of 6 s decodes a long meeting in a third of the time, with as many turns and utterances). Where
// the recogniser falls more than a sentence behind, or a side still decodes an earlier turn's audio, the feeding waits
// for it ("waited_s"), so that what is measured is the recognition's own memory, not audio piling up in front of it.
// Every 5 minutes of audio, standard error shows the resident figure, the allocator's bytes in use and the audio held
// for words still to come (the turn being heard, and any earlier one still being decoded).
// Counters, resident memory in MB as the kernel counts it (/proc/self/statm, sampled every 5 ms):
//   "idle_MB": the model loaded and no recording yet, as the application holds it once a tab has loaded it;
//   "peak_MB": the highest while recording; "peak_above_idle_MB" the same less "idle_MB";
//   "at_5min_MB" and "at_end_MB": at 5 minutes of audio and at its end ("growth_MB" the difference, 0 for notes of
//   5 minutes or less);
//   "after_stop_MB": 10 s after the transcript was stored; "after_stop_above_idle_MB" the same less "idle_MB";
//   "words": the words stored on the note.
//
// A long meeting alone: --benchmark_filter='BM_RecordingMemory/meeting:1/minutes:120/speed:20'.
#include "base/NotificationCenter.h"
#include "notes/NoteRecordingManager.h"
#include "notes/NotesManager.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"

#include "FakeClock.h"
#include "FakePermissions.h"
#include "MemoryUserDefaults.h"
#include "Resident.h"
#include "SpokenSentence.h"
#include "WordAccuracy.h"

#include <QTemporaryDir>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 16000;
constexpr qsizetype bufferFrames = 1024;

const QString mine = QStringLiteral("we should meet at the office tomorrow morning and talk about the plan");
const QString theirs = QStringLiteral("please make a shopping list of apples and pears and bread and milk");

// A sentence and `pause` seconds of silence after it.
std::vector<float> sentenceAndPause(const QString& text, double pause) {
    std::vector<float> samples = spokenSentence(text);
    samples.resize(samples.size() + size_t(pause * rate), 0.0f);
    return samples;
}

// An input that hands on what the benchmark gives it, on the thread that gives it.
class FedMicrophone final : public platform::AudioCapture {
public:
    std::variant<platform::AudioFormat, platform::AudioError> prepare() override { return format(); }
    std::optional<platform::AudioError> start(BufferHandler onBuffer, ErrorHandler) override {
        m_onBuffer = std::move(onBuffer);
        return std::nullopt;
    }
    void stop() override { m_onBuffer = nullptr; }
    void setVoiceProcessingEnabled(bool) override {}
    void feed(const float* samples, qsizetype frames) {
        if (m_onBuffer)
            m_onBuffer(platform::AudioBuffer{samples, frames, format()});
    }
    static platform::AudioFormat format() { return {rate, 1, platform::SampleFormat::float32}; }

private:
    BufferHandler m_onBuffer;
};

class FedSystemAudio final : public platform::SystemAudioCapture {
public:
    std::optional<platform::SystemAudioError> start(int, BufferHandler onBuffer, LostHandler) override {
        m_onBuffer = std::move(onBuffer);
        return std::nullopt;
    }
    void stop() override { m_onBuffer = nullptr; }
    void feed(const float* samples, qsizetype frames) {
        if (m_onBuffer)
            m_onBuffer(samples, frames);
    }

private:
    BufferHandler m_onBuffer;
};

platform::linux_::PocketsphinxModel& sharedModel() {
    static platform::linux_::PocketsphinxModel model;
    static const bool loaded = model.load(nullptr);
    (void)loaded;
    return model;
}

// Resident memory once the model was loaded, before any recording.
double idleWithModel() {
    static const double idle = [] {
        sharedModel();
        return residentMegabytes();
    }();
    return idle;
}

struct Recorder {
    Recorder() { notes.setRecordingAudioFolder(audio.path()); }

    // Where the audio not yet decoded waits, as the application's does, beside the store.
    QTemporaryDir audio;
    FakeClock clock;
    MemoryUserDefaults defaults;
    NotesManager notes{defaults, clock};
    NotificationCenter center;
    FakePermissions permissions;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers{sharedModel()};
    FedMicrophone microphone;
    FedSystemAudio systemAudio;
    NoteRecordingManager recorder{notes, center,
                                  NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                                  QLocale(QLocale::English)};
};

// Audio a channel holds in memory for pieces whose words are not all delivered yet, in MB, and how many such
// pieces.
std::pair<double, int> heldAudio(const std::shared_ptr<SpeechCaptureChannel>& channel) {
    double bytes = 0;
    int pieces = 0;
    if (channel) {
        for (const SpeechCaptureChannel::Piece& piece : channel->pieces()) {
            if (piece.audio) {
                bytes += double(piece.audio->heldBytes());
                ++pieces;
            }
        }
    }
    return {bytes / (1024.0 * 1024.0), pieces};
}

// Bytes the allocator has handed out and not had back, in MB.
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

int wordCount(const std::shared_ptr<SpeechCaptureChannel>& channel) {
    return channel ? int(wordsOf(channel->currentText()).size()) : 0;
}

// Turns the event loop and moves the recorder's clock along with the time waited, until `done` or `limit` seconds.
template <typename Done> bool waitFor(Recorder& w, Done done, double limit) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (double(waited.elapsed()) / 1000.0 > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w.clock.advance(0.02);
    }
    return true;
}

void BM_RecordingMemory(benchmark::State& state) {
    const bool meeting = state.range(0) != 0;
    const double seconds = double(state.range(1)) * 60.0;
    const double speed = double(state.range(2));
    const double pause = double(state.range(3));
    const std::vector<float> micLoop = sentenceAndPause(mine, pause);
    const std::vector<float> systemLoop = sentenceAndPause(theirs, pause);
    if (micLoop.size() <= size_t(rate) || systemLoop.size() <= size_t(rate)) {
        state.SkipWithError("flite is not installed");
        return;
    }
    const double idle = idleWithModel();
    // The words a sentence should bring, less what the recogniser may miss.
    const int wordsPerSentence = int(wordsOf(mine).size());
    double peak = 0, at5 = 0, atEnd = 0, afterStop = 0, waitedSeconds = 0, words = 0;
    for (auto _ : state) {
        Recorder w;
        PeakSampler sampler(std::chrono::milliseconds(5));
        w.recorder.start(meeting ? NoteRecordingKind::meeting : NoteRecordingKind::voiceNote);
        if (!waitFor(
                w, [&] { return w.recorder.status() == NoteRecorder::Status::recording; }, 60)) {
            state.SkipWithError("the recording did not start");
            return;
        }
        const qsizetype total = qsizetype(seconds * rate);
        const auto started = std::chrono::steady_clock::now();
        double waited = 0;
        for (qsizetype at = 0; at < total; at += bufferFrames) {
            const qsizetype micAt = at % qsizetype(micLoop.size());
            const qsizetype systemAt = at % qsizetype(systemLoop.size());
            // (A buffer that would run past a loop's end is taken from its start: the silence at its end is long.)
            w.microphone.feed(micLoop.data() + (micAt + bufferFrames <= qsizetype(micLoop.size()) ? micAt : 0),
                              bufferFrames);
            if (meeting)
                w.systemAudio.feed(systemLoop.data() +
                                       (systemAt + bufferFrames <= qsizetype(systemLoop.size()) ? systemAt : 0),
                                   bufferFrames);
            w.clock.advance(double(bufferFrames) / rate);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const double fed = double(at + bufferFrames) / rate;
            // Every 5 minutes of audio, also on standard error, so that a long run shows its course as it goes.
            if ((at + bufferFrames) / qsizetype(300 * rate) != at / qsizetype(300 * rate)) {
                const double now = residentMegabytes();
                if (at < qsizetype(300 * rate))
                    at5 = now;
                const auto [micHeld, micPieces] = heldAudio(w.recorder.micChannel());
                const auto [systemHeld, systemPieces] = heldAudio(w.recorder.systemChannel());
                std::fprintf(stderr,
                             "%.0f min of audio: %.1f MB (heap in use %.1f MB; audio held for words to come %.1f MB "
                             "in %d pieces)\n",
                             fed / 60.0, now, heapInUse(), micHeld + systemHeld, micPieces + systemPieces);
            }
            // Once a second of audio: the recogniser may be at most a sentence behind the one being said, and neither
            // side may still be decoding the audio of an earlier turn of the recognition request.
            if ((at / bufferFrames) % (rate / bufferFrames) == 0) {
                const int sentences = int(fed * rate / double(micLoop.size()));
                const int expected = (sentences - 2) * wordsPerSentence * 2 / 3;
                const auto behindOnEither = [&] {
                    return wordCount(w.recorder.micChannel()) < expected ||
                           heldAudio(w.recorder.micChannel()).second > 1 ||
                           heldAudio(w.recorder.systemChannel()).second > 1;
                };
                QElapsedTimer behind;
                behind.start();
                while (behindOnEither() && behind.elapsed() < 60000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                waited += double(behind.nsecsElapsed()) / 1e9;
            }
            const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(fed / speed + waited));
            std::this_thread::sleep_until(due);
        }
        atEnd = residentMegabytes();
        const QUuid target = w.recorder.targetNoteID().value_or(QUuid());
        w.recorder.stop();
        if (!waitFor(
                w, [&] { return w.recorder.status() == NoteRecorder::Status::idle; }, 120)) {
            state.SkipWithError("the recording did not finish");
            return;
        }
        peak = sampler.stop();
        const qsizetype index = w.notes.indexOf(target);
        words = index < 0 ? 0 : double(wordsOf(w.notes.notes().at(index).rawTranscript.value_or(QString())).size());
        QElapsedTimer settled;
        settled.start();
        while (settled.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        afterStop = residentMegabytes();
        waitedSeconds = waited;
    }
    state.counters["idle_MB"] = idle;
    state.counters["peak_MB"] = peak;
    state.counters["peak_above_idle_MB"] = peak - idle;
    state.counters["at_5min_MB"] = at5;
    state.counters["at_end_MB"] = atEnd;
    state.counters["growth_MB"] = seconds > 300 ? atEnd - at5 : 0;
    state.counters["after_stop_MB"] = afterStop;
    state.counters["after_stop_above_idle_MB"] = afterStop - idle;
    state.counters["words"] = words;
    state.counters["waited_s"] = waitedSeconds;
}
BENCHMARK(BM_RecordingMemory)
    ->Args({0, 2, 1, 1})
    ->Args({1, 2, 1, 1})
    ->Args({1, 120, 8, 1})
    ->Args({1, 120, 20, 6})
    ->ArgNames({"meeting", "minutes", "speed", "pause"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
