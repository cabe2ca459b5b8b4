// What an input lost in the middle of speech costs in time: the installed speech model behind the note recorder and
// behind dictation, fed real speech at the pace it is spoken by stand-ins for the microphone and the computer's audio,
// then the microphone lost (the sound server gone) the moment the speech ends, when the recogniser is furthest
// behind. Everything the recogniser had been given is decoded before the words are stored or delivered: these are
// the waits that decoding costs.
//
// Each case runs once (a long one takes its length in real time); run the program again for a spread.
//
// BM_NoteLoss/<seconds>/<meeting>/<busy threads>: a voice note (meeting 0) or a meeting (1, both sides speaking for
// the whole time) of one utterance about that long, with that many threads spinning beside it as extra load.
// Counters: "wait_ms", from the loss to the words stored on the note and the failure shown (the recorder's own
// wait, bounded by its settle limit); "words_at_loss", the words of the live transcript at the loss; "words_stored",
// the words the note got; "words_spoken".
// BM_NoteEnds/<seconds>/<busy threads>: the same voice note, ended by the process ending (a quit, a signal, the display
// lost) the moment the speech ends. "wait_ms" is the main thread's blocking wait (bounded by the exit settle limit),
// with the same word counters.
// BM_DictationLoss/<seconds>/<busy threads>: a dictation of that length, the microphone lost as the speech ends;
// "wait_ms" from the loss to the words in the history and on the clipboard, "words_delivered".
#include "base/NotificationCenter.h"
#include "clipboard/ClipboardManager.h"
#include "base/SettingsManager.h"
#include "dictation/DictationManager.h"
#include "notes/NoteRecordingManager.h"
#include "notes/NotesManager.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"
#include "platform/linux/QtClock.h"

#include "FakeAccessibilityTrust.h"
#include "FakeKeystrokes.h"
#include "FakePasteboard.h"
#include "FakePermissions.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"
#include "WordAccuracy.h"

#include "SpokenSentence.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 16000;

const QString mine = QStringLiteral("we should meet at the office tomorrow morning and talk about the plan");
const QString theirs = QStringLiteral("please make a shopping list of apples and pears and bread and milk");

// About `seconds` of speech: the sentence said again and again, without a pause long enough to end the utterance.
std::vector<float> speech(const QString& text, double seconds, int* words) {
    const std::vector<float> once = spokenSentence(text);
    std::vector<float> all = saidAgainFor(once, seconds);
    *words = once.empty() ? 0 : int(all.size() / once.size()) * int(wordsOf(text).size());
    return all;
}

// Plays samples as an input does, one buffer of bufferFrames every 64 ms on a thread of its own, then silence;
// lose() ends it as a sound server that went away does.
class Speaker {
public:
    using Deliver = std::function<void(const float* samples, qsizetype frames)>;
    using Lost = std::function<void(const QString& message)>;

    void play(std::vector<float> samples, Deliver deliver, Lost lost) {
        m_samples = std::move(samples);
        m_lost = std::move(lost);
        m_stop = false;
        m_lose = false;
        m_spoken = false;
        m_thread = std::thread([this, deliver = std::move(deliver)] {
            constexpr qsizetype frames = platform::AudioCapture::bufferFrames;
            const std::vector<float> silence(size_t(frames), 0.0f);
            auto next = std::chrono::steady_clock::now();
            for (qsizetype at = 0; !m_stop.load(); at += frames) {
                const bool speaking = at < qsizetype(m_samples.size());
                if (!speaking && !m_spoken.exchange(true))
                    m_spoken.notify_all();
                if (speaking && at + frames <= qsizetype(m_samples.size()))
                    deliver(m_samples.data() + at, frames);
                else
                    deliver(silence.data(), frames);
                next += std::chrono::microseconds(frames * 1000000 / rate);
                std::this_thread::sleep_until(next);
            }
            if (m_lose.load() && m_lost)
                m_lost(QStringLiteral("The microphone stopped recording (Connection terminated)."));
        });
    }
    // Blocks until every sample was delivered.
    void waitUntilSpoken() { m_spoken.wait(false); }
    // Ends the input; with `lost` the owner is told so, on the input's thread, before this returns.
    void end(bool lost) {
        m_lose = lost;
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::vector<float> m_samples;
    Lost m_lost;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_lose{false};
    std::atomic<bool> m_spoken{false};
    std::thread m_thread;
};

class SpokenMicrophone final : public platform::AudioCapture {
public:
    std::vector<float> samples;
    Speaker speaker;

    std::variant<platform::AudioFormat, platform::AudioError> prepare() override { return format(); }
    std::optional<platform::AudioError> start(BufferHandler onBuffer, ErrorHandler onError) override {
        speaker.play(
            samples,
            [onBuffer](const float* s, qsizetype frames) {
                onBuffer(platform::AudioBuffer{s, frames, format()});
            },
            [onError](const QString& message) { onError(platform::AudioError{message}); });
        return std::nullopt;
    }
    void stop() override { speaker.end(false); }
    void setVoiceProcessingEnabled(bool) override {}
    static platform::AudioFormat format() { return {rate, 1, platform::SampleFormat::float32}; }
};

class SpokenSystemAudio final : public platform::SystemAudioCapture {
public:
    std::vector<float> samples;
    Speaker speaker;

    std::optional<platform::SystemAudioError> start(int, BufferHandler onBuffer, LostHandler onLost) override {
        speaker.play(samples, onBuffer, onLost);
        return std::nullopt;
    }
    void stop() override { speaker.end(false); }
};

// Threads that only spin, as other programs on a busy machine do.
class Load {
public:
    explicit Load(int threads) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile double x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 0.5;
            });
    }
    ~Load() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

template <typename Done> bool runUntil(Done done, int timeoutMs = 120000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Recorder {
    platform::linux_::QtClock clock;
    MemoryUserDefaults defaults;
    NotesManager notes{defaults, clock};
    NotificationCenter center;
    FakePermissions permissions;
    platform::linux_::PocketsphinxModel& model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers{model};
    SpokenMicrophone microphone;
    SpokenSystemAudio systemAudio;
    NoteRecordingManager recorder{notes, center,
                                  NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                                  QLocale(QLocale::English)};

    explicit Recorder(platform::linux_::PocketsphinxModel& m) : model(m) {}
};

platform::linux_::PocketsphinxModel& sharedModel() {
    static platform::linux_::PocketsphinxModel model;
    static const bool loaded = model.load(nullptr);
    (void)loaded;
    return model;
}

void noteLoss(benchmark::State& state, bool processEnds) {
    const double seconds = double(state.range(0));
    const bool meeting = !processEnds && state.range(1) != 0;
    const int busy = int(state.range(processEnds ? 1 : 2));
    int spokenMine = 0;
    int spokenTheirs = 0;
    const std::vector<float> micSpeech = speech(mine, seconds, &spokenMine);
    const std::vector<float> systemSpeech = speech(theirs, seconds, &spokenTheirs);
    double wait = 0;
    double atLoss = 0;
    double stored = 0;
    Load load(busy);
    for (auto _ : state) {
        Recorder w(sharedModel());
        w.microphone.samples = micSpeech;
        w.systemAudio.samples = systemSpeech;
        w.recorder.start(meeting ? NoteRecordingKind::meeting : NoteRecordingKind::voiceNote);
        if (!runUntil([&] { return w.recorder.status() == NoteRecorder::Status::recording; })) {
            state.SkipWithError("the recording did not start");
            return;
        }
        const QUuid target = *w.recorder.targetNoteID();
        w.microphone.speaker.waitUntilSpoken();
        // Read from the channels: the main thread, waiting here, has not refreshed the live transcript.
        atLoss = 0;
        for (const auto* channel : {&w.recorder.micChannel(), &w.recorder.systemChannel()}) {
            if (*channel)
                atLoss += double(wordsOf((*channel)->currentText()).size());
        }
        QElapsedTimer waited;
        waited.start();
        if (processEnds) {
            w.microphone.speaker.end(false);
            w.recorder.finishNow();
        } else {
            w.microphone.speaker.end(true);
            if (!runUntil([&] { return w.recorder.status() == NoteRecorder::Status::failed; })) {
                state.SkipWithError("the loss was not told");
                return;
            }
        }
        wait = double(waited.nsecsElapsed()) / 1e6;
        const NoteDocument& note = w.notes.notes().at(w.notes.indexOf(target));
        stored = double(wordsOf(note.rawTranscript.value_or(QString())).size());
        if (meeting)
            stored -= 3; // the headings "You" and "Meeting audio"
        w.systemAudio.speaker.end(false);
    }
    state.counters["wait_ms"] = wait;
    state.counters["words_at_loss"] = atLoss;
    state.counters["words_stored"] = stored;
    state.counters["words_spoken"] = spokenMine + (meeting ? spokenTheirs : 0);
}

void BM_NoteLoss(benchmark::State& state) {
    noteLoss(state, false);
}
BENCHMARK(BM_NoteLoss)
    ->ArgsProduct({{2, 10, 30, 100}, {0, 1}, {0, 8}})
    ->ArgNames({"seconds", "meeting", "busy"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_NoteEnds(benchmark::State& state) {
    noteLoss(state, true);
}
BENCHMARK(BM_NoteEnds)
    ->ArgsProduct({{2, 10, 30}, {0, 8}})
    ->ArgNames({"seconds", "busy"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

struct Dictation {
    platform::linux_::QtClock clock;
    MemoryUserDefaults defaults;
    SettingsManager settings{defaults};
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    ClipboardManager clipboard{pasteboard, workspace, clock, settings};
    FakePermissions permissions;
    SpokenMicrophone microphone;
    platform::linux_::PocketsphinxTranscriptionLoader loader{sharedModel()};
    DictationModel model{loader, DictationManager::dictationFolderPath()};
    FakeKeystrokes keystrokes;
    FakeAccessibilityTrust trust;
    DictationManager dictation{
        defaults,  clock,       pasteboard, clipboard,
        workspace, permissions, microphone, DictationManager::Delivery{model, keystrokes, trust}};
};

void BM_DictationLoss(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    int spoken = 0;
    const std::vector<float> samples = speech(theirs, double(state.range(0)), &spoken);
    Load load(int(state.range(1)));
    double wait = 0;
    double delivered = 0;
    for (auto _ : state) {
        Dictation w;
        w.dictation.setAutoPaste(false);
        w.dictation.setSmartVoiceEnabled(false);
        w.microphone.samples = samples;
        w.dictation.beginDictation();
        if (!runUntil([&] { return w.dictation.status() == DictationStatus::recording; })) {
            state.SkipWithError("the dictation did not start");
            return;
        }
        w.microphone.speaker.waitUntilSpoken();
        QElapsedTimer waited;
        waited.start();
        w.microphone.speaker.end(true);
        if (!runUntil([&] { return w.dictation.status() == DictationStatus::error && !w.dictation.hasOperation(); })) {
            state.SkipWithError("the loss was not told");
            return;
        }
        wait = double(waited.nsecsElapsed()) / 1e6;
        delivered = w.dictation.items().isEmpty() ? 0 : double(wordsOf(w.dictation.items().first().text).size());
    }
    state.counters["wait_ms"] = wait;
    state.counters["words_delivered"] = delivered;
    state.counters["words_spoken"] = spoken;
}
BENCHMARK(BM_DictationLoss)
    ->ArgsProduct({{2, 10, 30}, {0, 8}})
    ->ArgNames({"seconds", "busy"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
