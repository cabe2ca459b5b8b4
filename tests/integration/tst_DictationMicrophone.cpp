/*
 * Checks dictation against a real PulseAudio server. Speech made by flite is played into the sink
 * that feeds the microphone, recorded through DictationManager, and the saved file is compared
 * with what was played, both by length and by the correlation of 10 ms loudness envelopes.
 * readMono folds a WAVE file to one channel, envelope turns that into one RMS value per 10 ms, and
 * bestCorrelation slides the played envelope along the recorded one. initTestCase runs first: it
 * checks the server, sets the default source and holds a SteadyMicrophone for the whole run.
 * theLevelFollowsTheVoice replays the speech.wav that the first test wrote into the shared
 * temporary folder.
 */
#include "dictation/DictationManager.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"

#include "DictationWorld.h"
#include "SoundServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sndfile.h>

namespace {

// Samples are at `rate` per second; seconds() gives 0 for a Mono whose file could not be opened.
struct Mono {
    int rate = 0;
    std::vector<double> samples;
    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0; }
};

// A WAVE file folded to one channel.
Mono readMono(const QString& path) {
    SF_INFO info{};
    Mono mono;
    // On failure the returned Mono is empty with rate 0, so callers see a length of 0 s.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return mono;
    // Frames are interleaved: frame f of channel c sits at f * channels + c.
    std::vector<double> frames(size_t(info.frames * info.channels));
    sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    mono.rate = info.samplerate;
    for (sf_count_t f = 0; f < info.frames; ++f) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[size_t(f * info.channels + c)];
        // The channels are averaged, so a stereo frame of 0.4 and -0.2 becomes 0.1.
        mono.samples.push_back(sum / info.channels);
    }
    return mono;
}

// Loudness in 10 ms steps: what two recordings of the same speech share whatever their rates.
std::vector<double> envelope(const Mono& sound) {
    // Ten milliseconds in samples: 441 at 44100 Hz and 160 at 16000 Hz, so both envelopes have one
    // value per 10 ms. A partial window at the end is dropped.
    const size_t step = size_t(sound.rate / 100);
    std::vector<double> out;
    for (size_t at = 0; at + step <= sound.samples.size(); at += step) {
        double sum = 0;
        for (size_t i = at; i < at + step; ++i)
            sum += sound.samples[i] * sound.samples[i];
        out.push_back(std::sqrt(sum / double(step)));
    }
    return out;
}

// The best correlation of the played envelope with the recorded one over every delay of the recording.
double bestCorrelation(const std::vector<double>& played, const std::vector<double>& recorded) {
    // -1 is what comes back when no lag fits, because the recording is shorter than the speech, or
    // when every window is flat.
    double best = -1;
    // With 250 played values and 300 recorded values, lags 0 to 50 are tried, which is 51
    // positions.
    for (size_t lag = 0; lag + played.size() <= recorded.size(); ++lag) {
        double ma = 0, mb = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            ma += played[i];
            mb += recorded[lag + i];
        }
        ma /= double(played.size());
        mb /= double(played.size());
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            // Subtracting the window means and dividing by both spreads makes this a Pearson
            // correlation, so a quieter or louder recording of the same speech still scores near
            // 1.
            const double a = played[i] - ma, b = recorded[lag + i] - mb;
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        // A constant window would divide by zero, so it is skipped.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

bool pactl(const QStringList& arguments) {
    // True only for exit status 0; QProcess::execute gives -2 when pactl cannot start and -1 when
    // it crashes.
    return QProcess::execute(QStringLiteral("pactl"), arguments) == 0;
}

// A dictation controller on the real sound server.
struct RealDictation : DictationWorld {
    // Members are built in declaration order, so realPermissions and microphone exist before
    // `real` is constructed from them. Every other part comes from DictationWorld.
    platform::linux_::PulseAudioPermissions realPermissions;
    platform::linux_::PulseAudioCapture microphone;
    DictationManager real{defaults,  clock,           pasteboard, manager,
                          workspace, realPermissions, microphone, DictationManager::Delivery{model, keystrokes, trust}};
};

} // namespace

// Dictation against the private desktop's PulseAudio, whose microphone is fed by playing into the "micfeed" sink.
class tst_DictationMicrophone : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // So that the recording's length can be compared with the time it ran.
    std::unique_ptr<SoundServer::SteadyMicrophone> m_microphone;

private slots:
    void initTestCase() {
        // Without a reachable server the whole test case stops here.
        QVERIFY2(pactl({QStringLiteral("info")}), "needs the private desktop's sound server");
        pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
        m_microphone = std::make_unique<SoundServer::SteadyMicrophone>();
        QVERIFY(m_microphone->isSteady());
    }

    void cleanupTestCase() { m_microphone.reset(); }

    void speechPlayedIntoTheMicrophoneIsRecorded() {
        const QString speech = m_dir.filePath(QStringLiteral("speech.wav"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("flite"),
                              {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                               QStringLiteral("Please call Robert about the budget."), QStringLiteral("-o"), speech}),
            0);
        const Mono played = readMono(speech);
        // Keeps the synthesized speech to a length the recording window can hold whole.
        QVERIFY(played.seconds() > 1.0 && played.seconds() < 3.5);

        RealDictation world;
        // No stream may be open before the press, and exactly one once the status is recording.
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);
        world.real.beginDictation();
        QTRY_COMPARE(world.real.status(), DictationStatus::recording);
        QElapsedTimer recording;
        recording.start();
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 1);
        // QProcess::execute blocks until paplay ends, so the whole speech has been played before
        // the wait below.
        QCOMPARE(QProcess::execute(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), speech}),
                 0);
        // Leaves time for the last of the speech to pass through the server into the capture
        // before the stop.
        QTest::qWait(300);
        const auto stopped = world.real.stopRecording();
        // Measured from the moment the status reads recording until stopRecording returns.
        const double wall = double(recording.elapsed()) / 1000.0;
        QVERIFY2(std::holds_alternative<QString>(stopped), std::holds_alternative<DictationFailure>(stopped)
                                                               ? qPrintable(std::get<DictationFailure>(stopped).message)
                                                               : "");
        const QString path = std::get<QString>(stopped);
        QCOMPARE(QFileInfo(path).absolutePath(), DictationManager::recordingsFolderPath());
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);

        const Mono recorded = readMono(path);
        // The file is at 44100 Hz whatever the rate flite wrote; the envelopes make the two rates
        // comparable.
        QCOMPARE(recorded.rate, 44100);
        // The file holds the time it recorded: from the start of the stream to the stop, less the part of a buffer
        // that was not full yet.
        QVERIFY2(std::abs(recorded.seconds() - wall) < 0.15,
                 qPrintable(QStringLiteral("%1 s recorded in %2 s").arg(recorded.seconds()).arg(wall)));
        // About 2 s of speech gives roughly 200 played values, which are slid over the recording's
        // longer envelope.
        const double correlation = bestCorrelation(envelope(played), envelope(recorded));
        qInfo("%.3f s recorded in %.3f s; speech envelope correlation %.3f", recorded.seconds(), wall, correlation);
        QVERIFY2(correlation > 0.8, qPrintable(QString::number(correlation)));

        // Cancelling after the stop must delete the file the stop returned.
        world.real.cancelDictation();
        QVERIFY(!QFile::exists(path));
    }

    void theLevelFollowsTheVoice() {
        RealDictation world;
        world.real.beginDictation();
        QTRY_COMPARE(world.real.status(), DictationStatus::recording);
        const QString speech = m_dir.filePath(QStringLiteral("speech.wav"));
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), speech});
        // Polled until the level passes 0.3 while paplay runs alongside the recording.
        QTRY_VERIFY(world.real.audioLevel() > 0.3f);
        player.waitForFinished();
        world.real.cancelDictation();
        // After a cancel the level reads exactly 0.
        QCOMPARE(world.real.audioLevel(), 0.0f);
        QVERIFY(DictationWorld::recordings().isEmpty());
    }

    void aMonitorIsNoMicrophone() {
        using platform::MicrophoneAccess;
        using platform::linux_::PulseAudioPermissions;
        QCOMPARE(PulseAudioPermissions::microphoneAccess(), MicrophoneAccess::granted);
        // With a monitor as the default source, the permission check must answer denied.
        QVERIFY(pactl({QStringLiteral("set-default-source"), QStringLiteral("speakers.monitor")}));
        const MicrophoneAccess access = PulseAudioPermissions::microphoneAccess();
        // Restored before the comparison, so a failing check does not leave the monitor as the
        // default for later tests.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")});
        QCOMPARE(access, MicrophoneAccess::denied);
        // The capture itself records a monitor: all that is played.
        platform::linux_::PulseAudioCapture monitor(platform::linux_::PulseAudioCapture::defaultMonitor);
        // prepare returns either an AudioFormat or an AudioError; the monitor of a stereo sink
        // gives two channels.
        const auto format = monitor.prepare();
        QVERIFY(std::holds_alternative<platform::AudioFormat>(format));
        QCOMPARE(std::get<platform::AudioFormat>(format).channelCount, 2);
    }

    // Every press names the missing server, the first one too, when the Voice tab is opened after it (showing the
    // tab loads the model, which shows in the badge and leaves the message alone).
    void withoutTheSoundServerTheDictationSaysSoAndLeavesNoFile() {
        const QByteArray server = qgetenv("PULSE_SERVER");
        // Restores PULSE_SERVER on every way out of this function, including a failed check that
        // returns early.
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        // Points PulseAudio at a socket path inside the temporary folder where no server listens.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-server"))));
        QCOMPARE(platform::linux_::PulseAudioPermissions::microphoneAccess(),
                 platform::MicrophoneAccess::soundServerUnreachable);
        const QString noServer = QStringLiteral(
            "The sound server cannot be reached. Make sure PulseAudio or PipeWire is running, then try again.");
        RealDictation world;
        world.real.beginDictation();
        QTRY_COMPARE(world.real.status(), DictationStatus::error);
        QCOMPARE(world.real.errorMessage(), noServer);
        // Loading the model must leave both the error status and its message as they were.
        world.real.prepareModelIfNeeded();
        QTRY_VERIFY(world.real.isModelReady());
        QCOMPARE(world.real.status(), DictationStatus::error);
        QCOMPARE(world.real.errorMessage(), noServer);
        world.real.beginDictation();
        // A second press first goes to requestingMicrophone synchronously, then falls back to the
        // same error.
        QCOMPARE(world.real.status(), DictationStatus::requestingMicrophone);
        QTRY_COMPARE(world.real.status(), DictationStatus::error);
        QCOMPARE(world.real.errorMessage(), noServer);
        // The server going away between the question and the start is its own clear message.
        const auto prepared = world.microphone.prepare();
        QVERIFY(std::holds_alternative<platform::AudioError>(prepared));
        QVERIFY2(std::get<platform::AudioError>(prepared).message.startsWith(
                     QStringLiteral("The sound server could not be reached (")),
                 qPrintable(std::get<platform::AudioError>(prepared).message));
        QVERIFY(DictationWorld::recordings().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_DictationMicrophone)
#include "tst_DictationMicrophone.moc"
