// How soon the microphone's first buffer is in the recording file after the key goes down, on the real sound
// server (scripts/bench runs this in the private desktop, whose microphone "mic" is the "micfeed" sink's monitor).
//
// Each start runs beginDictation() (microphone check, connection, stream, file) and waits until the file has grown
// past its header, then cancels. Counters: "median_ms" and "max_ms" of the 20 starts until the first buffer is in
// the file; "recording_ms", the median until the status is `recording` (the stream is open: Stowly's own share);
// "streams_idle", the recording streams Stowly holds on the server before and after the starts (0: nothing stays
// open while no dictation records).
//
// A real microphone delivers audio continuously. The virtual one is a null sink's monitor, and a null sink with
// nothing playing into it renders two seconds ahead in one block, so a stream opened in between waits up to two
// seconds for its first data. BM_FirstBufferInFile/live plays silence into "micfeed" at 10 ms latency, which
// makes the virtual microphone deliver as a real one does; BM_FirstBufferInFile/idle measures it as it is.
#include "dictation/DictationManager.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"

#include "DictationWorld.h"
#include "Median.h"
#include "SoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_FirstBufferInFile(benchmark::State& state) {
    std::optional<SoundServer::SteadyMicrophone> steady;
    if (state.range(0) == 1)
        steady.emplace();
    DictationWorld world(false);
    platform::linux_::PulseAudioPermissions permissions;
    platform::linux_::PulseAudioCapture microphone;
    DictationManager dictation(world.defaults, world.clock, world.pasteboard, world.manager, world.workspace,
                               permissions, microphone,
                               DictationManager::Delivery{world.model, world.keystrokes, world.trust});
    const int idleBefore = SoundServer::stowlyRecordingStreams();
    std::vector<double> firstBuffer;
    std::vector<double> recording;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        dictation.beginDictation();
        bool written = false;
        double recordingAt = -1;
        while (!written && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (recordingAt < 0 && dictation.status() == DictationStatus::recording)
                recordingAt = double(timer.nsecsElapsed()) / 1e6;
            const QString path = dictation.recordingPath();
            written = !path.isEmpty() && QFileInfo(path).size() > 44;
            if (!written)
                QThread::usleep(200);
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (!written) {
            state.SkipWithError(qPrintable(QStringLiteral("no buffer within 5 s: %1").arg(dictation.errorMessage())));
            break;
        }
        firstBuffer.push_back(ms);
        recording.push_back(recordingAt);
        dictation.cancelDictation();
    }
    const int idleAfter = SoundServer::stowlyRecordingStreams();
    state.counters["median_ms"] = median(firstBuffer);
    state.counters["max_ms"] = firstBuffer.empty() ? 0 : *std::max_element(firstBuffer.begin(), firstBuffer.end());
    state.counters["recording_ms"] = median(recording);
    state.counters["streams_idle"] = idleBefore + idleAfter;
}
BENCHMARK(BM_FirstBufferInFile)
    ->ArgName("live")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
