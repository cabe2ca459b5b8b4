// From the push-to-talk key going up to the dictated text in another application's field, on the real desktop
// (scripts/bench runs this in the private desktop: PulseAudio with the "micfeed" sink as the microphone, a window
// manager, XTest). Each run holds the key while flite's "rms" voice says a 3.3 s sentence into the microphone,
// waits 0.3 s and lets go; the target window, a process of its own, reports when the text arrived in its field.
// Smart voice is on, so the sentence becomes a list. The model is loaded by a first dictation that is not timed.
//
// BM_KeyUpToText/live:1 decodes while recording (as the application does); live:0 decodes the finished file.
// The iteration time is the whole wait; counters are medians over the runs, in milliseconds:
//   total_ms    key up to text in the field
//   stop_ms     key up to the recording stopped and closed (the status leaves `recording`)
//   decode_ms   status `transcribing` to `understanding`: the rest of the decoding
//   smart_ms    `understanding` to the entry in the history: the smart-voice pass
//   deliver_ms  history entry to status `idle`: clipboard written, target window activated
//   delay_ms    `idle` to the paste keys: the fixed 0.12 s wait
//   paste_ms    paste keys to the text in the field: the target asking for the clipboard and inserting it
//   cpu_ms      CPU time every thread but the main one used from key up to the text in the field: the decoding
//               left after the key (and the smart-voice pass), which the machine's other load does not inflate as
//               it does the waits above
// and also max_ms, the slowest run's total; first_ms, key up to text for the first dictation, whose recording started
// the model's load, and load_ms, from that dictation's start to the model loaded; load1, the machine's one-minute load
// average during the runs (they compete with whatever else runs); list_ok, the share of runs whose pasted text was the
// expected list.
#include "dictation/DictationManager.h"

#include "DesktopDictation.h"
#include "Median.h"
#include "SoundServer.h"
#include "TargetWindowProcess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

const QString sentence = QStringLiteral("please make a shopping list of apples and pears");
constexpr int runs = 11;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU time, in ms, that every thread of this process but the calling one has used so far, threads that have ended
// included (the decoding starts and ends threads of its own); the calling thread polls while it waits for the text.
double otherThreadsCpuMs() {
    return cpuClockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuClockMs(CLOCK_THREAD_CPUTIME_ID);
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

// Run as another process: the target window prints, at every change of its field, the monotonic time (the same
// clock in every process) and the text, its lines joined by "|".
int runTarget(int argc, char** argv) {
    return runTargetWindow<QPlainTextEdit>(
        argc, argv, QStringLiteral("Latency target"), {360, 160}, [](const QString& text) {
            const qint64 at = nowNs();
            std::cout << "changed " << at << ' '
                      << QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')).toStdString() << std::endl;
        });
}

// The installed model without its live transcription: the finished file is decoded.
class FileOnlyLoader final : public platform::TranscriptionPipelineLoader {
public:
    platform::TranscriptionOutcome<std::shared_ptr<platform::TranscriptionPipeline>>
    load(const platform::TranscriptionPipelineConfig& config) override {
        return m_loader.load(config);
    }

private:
    platform::linux_::PocketsphinxModel m_model;
    platform::linux_::PocketsphinxTranscriptionLoader m_loader{m_model};
};

// The paste keys, with the moment they were sent.
class TimedKeystrokes final : public platform::Keystrokes {
public:
    bool postPaste() override {
        postedAt = nowNs();
        return m_keys.postPaste();
    }
    qint64 postedAt = 0;

private:
    platform::linux_::XTestKeystrokes m_keys;
};

// The target window's process and what it reported.
struct Target {
    QProcess process;
    quint64 window = 0;
    qint64 changedAt = 0;
    QString text;

    bool start() {
        window = startTargetWindow(process, QString());
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                // The first change after the key went up is the paste.
                if (!line.startsWith("changed ") || changedAt != 0)
                    continue;
                const QList<QByteArray> parts = line.split(' ');
                changedAt = parts.value(1).toLongLong();
                text = QString::fromUtf8(line.mid(8 + parts.value(1).size() + 1));
            }
        });
        return window != 0;
    }
    ~Target() {
        process.kill();
        process.waitForFinished();
    }
};

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const qint64 until = nowNs() + qint64(timeoutMs) * 1000000;
    while (!done()) {
        if (nowNs() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(100);
    }
    return true;
}

void BM_KeyUpToText(benchmark::State& state) {
    const bool live = state.range(0) == 1;
    QStandardPaths::setTestModeEnabled(true);
    QDir(DictationManager::dictationFolderPath()).removeRecursively();
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("mic")});
    QTemporaryDir dir;
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                                                sentence, QStringLiteral("-o"), speech});
    SoundServer::SteadyMicrophone microphone;
    Target target;
    if (!microphone.isSteady() || !target.start()) {
        state.SkipWithError("no steady microphone or no target window");
        return;
    }

    FileOnlyLoader fileOnly;
    TimedKeystrokes keys;
    DesktopDictation world(live ? nullptr : &fileOnly, &keys);
    DictationManager& dictation = *world.dictation;
    dictation.setAutoPaste(true);
    dictation.setRestoreClipboard(true);
    dictation.setSmartVoiceEnabled(true);

    std::map<DictationStatus::Kind, qint64> statusAt;
    qint64 historyAt = 0;
    QObject::connect(&dictation, &DictationManager::statusChanged, &dictation,
                     [&] { statusAt[dictation.status()] = nowNs(); });
    QObject::connect(&dictation, &DictationManager::itemsChanged, &dictation, [&] { historyAt = nowNs(); });
    if (!waitFor(
            [&] {
                return world.workspace.frontmostApplication() &&
                       world.workspace.frontmostApplication()->windowId == target.window;
            },
            10000)) {
        state.SkipWithError("the target window never became active");
        return;
    }

    std::map<std::string, std::vector<double>> split;
    std::vector<double> loads;
    int listsRight = 0;
    double cpuAtKeyUp = 0;
    double cpuAtText = 0;
    // One dictation: the time the key went up, or 0 when it failed.
    const auto dictate = [&]() -> qint64 {
        statusAt.clear();
        historyAt = 0;
        keys.postedAt = 0;
        target.changedAt = 0;
        target.text.clear();
        loads.push_back(loadAverage());
        dictation.beginDictation();
        if (!waitFor([&] { return dictation.status() == DictationStatus::recording; }, 10000))
            return 0;
        // The main thread goes on serving events while the voice speaks, as it does while the user speaks.
        QProcess voice;
        voice.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), speech});
        if (!voice.waitForStarted() || !waitFor([&] { return voice.state() == QProcess::NotRunning; }, 15000))
            return 0;
        waitFor([] { return false; }, 300);
        const qint64 keyUp = nowNs();
        cpuAtKeyUp = otherThreadsCpuMs();
        dictation.endDictation();
        if (!waitFor([&] { return target.changedAt != 0; }, 30000))
            return 0;
        cpuAtText = otherThreadsCpuMs();
        // The clipboard is put back 0.55 s after the paste; the next run starts after that.
        const qint64 settled = nowNs();
        waitFor([&] { return nowNs() - settled > 800000000; }, 1000);
        return keyUp;
    };
    const auto ms = [](qint64 from, qint64 to) { return double(to - from) / 1e6; };
    // The first dictation loads the model while it records; it is not one of the runs.
    qint64 modelReadyAt = 0;
    QObject::connect(&dictation, &DictationManager::isModelReadyChanged, &dictation, [&] { modelReadyAt = nowNs(); });
    const qint64 firstBegin = nowNs();
    const qint64 firstKeyUp = dictate();
    if (!firstKeyUp) {
        state.SkipWithError(qPrintable(QStringLiteral("the first dictation failed: %1").arg(dictation.errorMessage())));
        return;
    }
    const double firstRun = ms(firstKeyUp, target.changedAt);
    loads.clear();
    for (auto _ : state) {
        const qint64 keyUp = dictate();
        if (!keyUp) {
            state.SkipWithError(qPrintable(QStringLiteral("no text arrived: %1").arg(dictation.errorMessage())));
            return;
        }
        const qint64 transcribing = statusAt[DictationStatus::transcribing];
        state.SetIterationTime(ms(keyUp, target.changedAt) / 1000.0);
        split["total_ms"].push_back(ms(keyUp, target.changedAt));
        split["stop_ms"].push_back(ms(keyUp, transcribing));
        split["decode_ms"].push_back(ms(transcribing, statusAt[DictationStatus::understanding]));
        split["smart_ms"].push_back(ms(statusAt[DictationStatus::understanding], historyAt));
        split["deliver_ms"].push_back(ms(historyAt, statusAt[DictationStatus::idle]));
        split["delay_ms"].push_back(ms(statusAt[DictationStatus::idle], keys.postedAt));
        split["paste_ms"].push_back(ms(keys.postedAt, target.changedAt));
        split["cpu_ms"].push_back(cpuAtText - cpuAtKeyUp);
        // The field keeps every paste; lines arrive as "|".
        if (target.text.endsWith(QStringLiteral("Shopping List||- Apples|- Pears")))
            ++listsRight;
    }
    for (const auto& [name, values] : split)
        state.counters[name] = median(values);
    state.counters["load1"] = median(loads);
    state.counters["first_ms"] = firstRun;
    state.counters["load_ms"] = ms(firstBegin, modelReadyAt);
    state.counters["max_ms"] = *std::max_element(split["total_ms"].begin(), split["total_ms"].end());
    state.counters["list_ok"] = double(listsRight) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_KeyUpToText)
    ->ArgName("live")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(runs)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--target") == 0)
        return runTarget(argc, argv);
    // Recordings go to a home folder of this run's own: other programs running at once empty theirs.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
