#include "dictation/DictationManager.h"
#include "dictation/DictationRecorder.h"

#include "DictationWorld.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sndfile.h>
#include <sys/resource.h>

Q_DECLARE_METATYPE(platform::SampleFormat)

namespace {

using platform::SampleFormat;

struct WaveContents {
    SF_INFO info{};
    std::vector<double> samples;
};

WaveContents readWave(const QString& path) {
    WaveContents wave;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &wave.info);
    if (!file)
        return wave;
    wave.samples.resize(size_t(wave.info.frames * wave.info.channels));
    sf_readf_double(file, wave.samples.data(), wave.info.frames);
    sf_close(file);
    return wave;
}

// Records on a controller whose microphone answers at once.
struct Recording : DictationWorld {
    explicit Recording(platform::AudioFormat format = {48000, 1, SampleFormat::float32}) {
        capture.format = format;
        dictation->beginDictation();
    }
    // Ends the dictation and runs its finishing sequence.
    void finish() {
        dictation->endDictation();
        clock.advance(0);
    }
};

// Delivers 20 buffers (about 320 KB) while a file size limit makes the disk "full" at 64 KB for this process:
// writes beyond it fail as they would on a full disk.
bool deliverBeyondAFullDisk(DictationWorld& world) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0)
        return false;
    world.capture.deliver(20);
    return setrlimit(RLIMIT_FSIZE, &saved) == 0;
}

} // namespace

class tst_DictationRecording : public QObject {
    Q_OBJECT

    PrivateHome m_home;

private slots:
    void initTestCase() { QVERIFY(m_home.enter()); }

    void theFileIsWrittenInTheInputsOwnFormat_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<SampleFormat>("format");
        QTest::addColumn<int>("expectedSubtype");
        QTest::newRow("16-bit stereo") << 44100 << 2 << SampleFormat::int16 << int(SF_FORMAT_PCM_16);
        QTest::newRow("32-bit mono") << 16000 << 1 << SampleFormat::int32 << int(SF_FORMAT_PCM_32);
        QTest::newRow("float 4 channels") << 48000 << 4 << SampleFormat::float32 << int(SF_FORMAT_FLOAT);
    }
    void theFileIsWrittenInTheInputsOwnFormat() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(SampleFormat, format);
        QFETCH(int, expectedSubtype);
        Recording world({rate, channels, format});
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        const QString path = world.dictation->recordingPath();
        QVERIFY(QFileInfo(path).fileName().contains(
            QRegularExpression(QStringLiteral("^dictation-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"))));
        QCOMPARE(QFileInfo(path).absolutePath(), DictationManager::recordingsFolderPath());
        QVERIFY(DictationManager::recordingsFolderPath().endsWith(QStringLiteral("/Stowly/Dictation/Recordings")));
        // What the user said is theirs alone: the folders Stowly makes and the recording.
        for (const QString& folder : {QFileInfo(path).absolutePath(), QFileInfo(path).absolutePath() + "/.."})
            QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());

        world.capture.deliver(5, 0.5);
        const auto stopped = world.dictation->stopRecording();
        QCOMPARE(std::get<QString>(stopped), path);
        QVERIFY(!world.capture.isRunning());
        const WaveContents wave = readWave(path);
        QCOMPARE(wave.info.samplerate, rate);
        QCOMPARE(wave.info.channels, channels);
        QCOMPARE(wave.info.format, SF_FORMAT_WAV | expectedSubtype);
        QCOMPARE(wave.info.frames, 5 * platform::AudioCapture::bufferFrames);
        QCOMPARE(wave.samples.front(), 0.5);
        QCOMPARE(wave.samples.back(), 0.5);
    }

    void eachRecordingGetsANewFileAndNoneIsLeftAfterItEnds() {
        Recording world;
        const QString first = world.dictation->recordingPath();
        world.capture.deliver(3);
        world.finish();
        // The recognizer hears nothing in the fake's audio; the file goes with the failure.
        QTRY_VERIFY(!world.dictation->hasOperation());
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), QStringLiteral("No speech was detected."));
        QVERIFY(DictationWorld::recordings().isEmpty());

        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        QVERIFY(world.dictation->recordingPath() != first);
    }

    void theLevelReachesTheMainThreadWhileRecording() {
        Recording world;
        QCOMPARE(world.dictation->audioLevel(), 0.0f);
        // Full scale on the first channel reads 1.
        world.capture.deliver(1, 1.0);
        QTRY_COMPARE(world.dictation->audioLevel(), 1.0f);
        world.dictation->cancelDictation();
        QCOMPARE(world.dictation->audioLevel(), 0.0f);
    }

    void aSecondBeginChangesNothing() {
        DictationWorld world;
        world.permissions.answerAtOnce = false;
        world.dictation->beginDictation();
        world.dictation->beginDictation();
        QCOMPARE(world.permissions.requests, 1);
        world.permissions.answer(true);
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        world.dictation->beginDictation();
        QCOMPARE(world.capture.starts, 1);
        // While the finishing sequence is on its way, too.
        world.dictation->endDictation();
        QVERIFY(world.dictation->hasOperation());
        world.dictation->beginDictation();
        QCOMPARE(world.permissions.requests, 1);
        QCOMPARE(world.capture.starts, 1);
    }

    void anEndWithNothingRecordingDoesNothing() {
        DictationWorld world;
        world.dictation->endDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
        QCOMPARE(world.clock.pendingCount(), 0);
        world.capture.prepareError = QStringLiteral("gone");
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        world.dictation->endDictation();
        QCOMPARE(world.dictation->errorMessage(), QStringLiteral("gone"));
        QVERIFY(!world.dictation->hasOperation());
    }

    void aReleaseDuringThePermissionRequestEndsTheDictationOnceItRecords() {
        DictationWorld world;
        world.permissions.answerAtOnce = false;
        world.dictation->beginDictation();
        // The release comes before the start had a turn of the event loop.
        world.dictation->endDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::requestingMicrophone);
        QCOMPARE(world.capture.starts, 0);

        world.permissions.answer(true);
        QCOMPARE(world.capture.starts, 1);
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        QVERIFY(world.dictation->hasOperation());
        world.capture.deliver(2);
        world.clock.advance(0);
        QVERIFY(!world.capture.isRunning());
        QTRY_VERIFY(!world.dictation->hasOperation());
        QCOMPARE(world.dictation->errorMessage(), QStringLiteral("No speech was detected."));
        QVERIFY(DictationWorld::recordings().isEmpty());
    }

    void aRefusalDuringThePermissionRequestRecordsNothing() {
        DictationWorld world;
        world.permissions.answerAtOnce = false;
        world.dictation->beginDictation();
        world.dictation->endDictation();
        world.permissions.answer(false);
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(),
                 QStringLiteral(
                     "Microphone access is required. Connect a microphone and make sure the sound server is running."));
        QCOMPARE(world.capture.prepares, 0);
        QVERIFY(!world.dictation->hasOperation());
        world.clock.advance(1);
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QVERIFY(DictationWorld::recordings().isEmpty());
    }

    void aRecordingWithoutAudioIsTooShort_data() {
        QTest::addColumn<SampleFormat>("format");
        // A 16-bit file without audio is a 44-byte header; a float file's header is longer than the limit.
        QTest::newRow("16-bit") << SampleFormat::int16;
        QTest::newRow("float") << SampleFormat::float32;
    }
    void aRecordingWithoutAudioIsTooShort() {
        QFETCH(SampleFormat, format);
        Recording world({44100, 2, format});
        QVERIFY(QFile::exists(world.dictation->recordingPath()));
        world.finish();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), QStringLiteral("The recording was too short. Try again."));
        QVERIFY(DictationWorld::recordings().isEmpty());
    }

    void startFailuresLeaveNoFileAndAClearMessage_data() {
        QTest::addColumn<QString>("prepareError");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("message");
        const QString none;
        QTest::newRow("no sound server") << "The sound server could not be reached (Connection refused)." << 48000 << 1
                                         << none << "The sound server could not be reached (Connection refused).";
        QTest::newRow("no sample rate") << none << 0 << 1 << none << "No microphone input is available.";
        QTest::newRow("no channels") << none << 48000 << 0 << none << "No microphone input is available.";
        QTest::newRow("stream refused after the file was made")
            << none << 48000 << 1 << "The microphone could not be opened (Access denied)."
            << "The microphone could not be opened (Access denied).";
    }
    void startFailuresLeaveNoFileAndAClearMessage() {
        QFETCH(QString, prepareError);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QString, startError);
        QFETCH(QString, message);
        DictationWorld world;
        if (!prepareError.isNull())
            world.capture.prepareError = prepareError;
        if (!startError.isNull())
            world.capture.startError = startError;
        world.capture.format = {rate, channels, SampleFormat::int16};
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), message);
        QVERIFY(!world.dictation->hasOperation());
        QVERIFY(world.dictation->recordingPath().isEmpty());
        QVERIFY(!world.capture.isRunning());
        QVERIFY(DictationWorld::recordings().isEmpty());
        // The next press starts afresh.
        world.capture.prepareError.reset();
        world.capture.startError.reset();
        world.capture.format = {48000, 1, SampleFormat::int16};
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
    }

    // The press names the missing server, and so does the Voice tab opened after it: the model load the tab starts
    // shows in the badge only, never over a dictation's error. Later presses say the same.
    void withoutTheSoundServerEveryPressSaysSo() {
        const QString noServer = QStringLiteral(
            "The sound server cannot be reached. Make sure PulseAudio or PipeWire is running, then try again.");
        DictationWorld world;
        world.permissions.soundServerReachable = false;
        world.loader.gated = true;
        // A load still held would outlive the test's world.
        const auto releaseLoad = qScopeGuard([&] { world.loader.release(); });
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), noServer);
        QCOMPARE(world.capture.prepares, 0);
        QVERIFY(!world.dictation->hasOperation());

        world.dictation->prepareModelIfNeeded();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        world.loader.release();
        world.loader.gated = false;
        QTRY_VERIFY(world.dictation->isModelReady());
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), noServer);

        world.dictation->beginDictation();
        QCOMPARE(world.dictation->errorMessage(), noServer);
        QCOMPARE(world.permissions.requests, 2);
        QVERIFY(DictationWorld::recordings().isEmpty());
    }

    void aFolderThatCannotBeMadeIsReported() {
        DictationWorld world;
        QFile blocker(DictationManager::dictationFolderPath());
        QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QVERIFY(world.dictation->errorMessage().contains(DictationManager::recordingsFolderPath()));
        QCOMPARE(world.capture.starts, 0);
        QVERIFY(blocker.remove());
    }

    void aWriteErrorEndsTheDictationWithAMessage() {
        Recording world({48000, 2, SampleFormat::float32});
        const QString path = world.dictation->recordingPath();
        QVERIFY(deliverBeyondAFullDisk(world));
        QTRY_COMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(),
                 QStringLiteral("The recording could not be written (File too large)."));
        QVERIFY(!world.capture.isRunning());
        QVERIFY(!QFile::exists(path));
        // The release that follows finds nothing to end.
        world.finish();
        QCOMPARE(world.dictation->errorMessage(),
                 QStringLiteral("The recording could not be written (File too large)."));
    }

    void aWriteErrorBeforeTheReleaseIsNotTranscribed() {
        Recording world({48000, 2, SampleFormat::float32});
        const QString path = world.dictation->recordingPath();
        QVERIFY(deliverBeyondAFullDisk(world));
        // The release comes before the main thread heard of the failure.
        world.finish();
        QCOMPARE(world.dictation->errorMessage(),
                 QStringLiteral("The recording could not be written (File too large)."));
        QVERIFY(!QFile::exists(path));
    }

    // The file only backs the words up: with the disk full the live transcription goes on hearing the user until the
    // release, and what it heard is kept and delivered, the file's failure said once. Without words from it, the
    // failure is the message, as without a live transcription.
    void aFullDiskKeepsTheWordsHeardLive_data() {
        QTest::addColumn<QStringList>("liveTexts");
        QTest::addColumn<QString>("liveError");
        QTest::addColumn<bool>("releasedAtOnce");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("delivered");
        const QString failed = QStringLiteral("The recording could not be written (File too large).");
        const QString kept = failed + QStringLiteral(" Your words were transcribed as you spoke and delivered.");
        const QStringList words{QStringLiteral("buy"), QStringLiteral(" milk")};
        QTest::newRow("words, failure seen while held") << words << "" << false << kept << "buy milk";
        QTest::newRow("words, released before the failure was seen") << words << "" << true << kept << "buy milk";
        QTest::newRow("live heard no words")
            << QStringList{QStringLiteral("[BLANK_AUDIO]")} << "" << false << failed << "";
        QTest::newRow("live failed") << QStringList() << "Part of the recording was missed." << false << failed << "";
    }
    void aFullDiskKeepsTheWordsHeardLive() {
        QFETCH(QStringList, liveTexts);
        QFETCH(QString, liveError);
        QFETCH(bool, releasedAtOnce);
        QFETCH(QString, message);
        QFETCH(QString, delivered);
        DictationWorld world;
        world.dictation->setSmartVoiceEnabled(false);
        world.dictation->setAutoPaste(false);
        world.capture.format = {48000, 2, SampleFormat::float32};
        world.loader.liveTexts = liveTexts;
        world.loader.liveError = liveError;
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        const QString path = world.dictation->recordingPath();
        const std::shared_ptr<FakeLiveTranscription> live = world.loader.lives.value(0).lock();
        QVERIFY(live);

        QVERIFY(deliverBeyondAFullDisk(world));
        int buffers = 20;
        if (!releasedAtOnce) {
            // The useless file goes at once, giving back its space; the recording goes on.
            QTRY_VERIFY(!QFile::exists(path));
            QCOMPARE(world.dictation->status(), DictationStatus::recording);
            QVERIFY(world.capture.isRunning());
            world.capture.deliver(5);
            buffers += 5;
        }
        QCOMPARE(live->frames.load(), buffers * platform::AudioCapture::bufferFrames);
        world.dictation->endDictation();
        world.clock.advance(0);
        QVERIFY(QTest::qWaitFor([&] { return !world.dictation->hasOperation(); }));

        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), message);
        QVERIFY(!world.capture.isRunning());
        QVERIFY(DictationWorld::recordings().isEmpty());
        QVERIFY(world.loader.pipeline->paths.isEmpty());
        if (delivered.isEmpty()) {
            QVERIFY(world.dictation->items().isEmpty());
            QVERIFY(!world.pasteboard.contents().string);
        } else {
            QCOMPARE(world.dictation->items().size(), 1);
            QCOMPARE(world.dictation->items().first().text, delivered);
            QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(delivered));
        }
        // Said once: the message stays until the next dictation, which has room again and says nothing of it.
        world.clock.advance(1.0);
        QCOMPARE(world.dictation->errorMessage(), message);
        world.dictation->beginDictation();
        world.capture.deliver(2);
        world.dictation->endDictation();
        world.clock.advance(0);
        QVERIFY(QTest::qWaitFor([&] { return !world.dictation->hasOperation(); }));
        QCOMPARE(world.dictation->status(), delivered.isEmpty() ? DictationStatus::error : DictationStatus::copied);
        QVERIFY(!world.dictation->errorMessage().contains(QStringLiteral("could not be written")));
    }

    // The input going away ends the recording, not what was said: what it recorded until then is transcribed (live
    // or from the file), kept in the history and delivered, and the loss is told after. With nothing to deliver, the
    // loss is told first, then why nothing came of it. A loss once the key is up changes nothing of the finish.
    void aLostInputEndsTheDictationWithWhatWasSaid_data() {
        QTest::addColumn<int>("buffers");
        QTest::addColumn<QStringList>("fileTexts");
        QTest::addColumn<QStringList>("liveTexts");
        QTest::addColumn<bool>("releasedFirst");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("delivered");
        const QString lost = QStringLiteral("The microphone stopped recording (Connection terminated).");
        const QString kept = lost + QStringLiteral(" What you said until then was transcribed and delivered.");
        const QStringList words{QStringLiteral("buy"), QStringLiteral(" milk")};
        QTest::newRow("words in the file") << 4 << words << QStringList() << false << kept << "buy milk";
        QTest::newRow("words heard live")
            << 4 << QStringList() << QStringList{QStringLiteral("buy milk")} << false << kept << "buy milk";
        QTest::newRow("lost at the start") << 0 << words << QStringList() << false
                                           << lost + QStringLiteral(" The recording was too short. Try again.") << "";
        QTest::newRow("no words before the loss")
            << 4 << QStringList() << QStringList() << false << lost + QStringLiteral(" No speech was detected.") << "";
        QTest::newRow("lost after the release") << 4 << words << QStringList() << true << ""
                                                << "buy milk";
    }
    void aLostInputEndsTheDictationWithWhatWasSaid() {
        QFETCH(int, buffers);
        QFETCH(QStringList, fileTexts);
        QFETCH(QStringList, liveTexts);
        QFETCH(bool, releasedFirst);
        QFETCH(QString, message);
        QFETCH(QString, delivered);
        DictationWorld world;
        world.dictation->setSmartVoiceEnabled(false);
        world.dictation->setAutoPaste(false);
        world.loader.pipeline->texts = fileTexts;
        world.loader.liveTexts = liveTexts;
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        world.capture.deliver(buffers);
        if (releasedFirst)
            world.dictation->endDictation();
        world.capture.loseInput(QStringLiteral("The microphone stopped recording (Connection terminated)."));
        world.clock.advance(0);
        QVERIFY(QTest::qWaitFor([&] {
            return world.dictation->status() != DictationStatus::recording && !world.dictation->hasOperation();
        }));

        QVERIFY(!world.capture.isRunning());
        QVERIFY(DictationWorld::recordings().isEmpty());
        // A live transcription is let go once its words are taken, so its decoding stops.
        for (const auto& live : world.loader.lives)
            QVERIFY(live.expired());
        if (delivered.isEmpty()) {
            QVERIFY(world.dictation->items().isEmpty());
            QVERIFY(!world.pasteboard.contents().string);
        } else {
            QCOMPARE(world.dictation->items().size(), 1);
            QCOMPARE(world.dictation->items().first().text, delivered);
            QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(delivered));
        }
        QCOMPARE(world.dictation->status(), message.isEmpty() ? DictationStatus::copied : DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), message);
        // The release that follows finds nothing to end, and the next dictation says nothing of the loss.
        world.dictation->endDictation();
        world.clock.advance(1.0);
        QCOMPARE(world.dictation->items().size(), delivered.isEmpty() ? 0 : 1);
        world.loader.pipeline->texts = QStringList{QStringLiteral("next words")};
        world.loader.liveTexts.clear();
        world.dictation->beginDictation();
        world.capture.deliver(2);
        world.dictation->endDictation();
        world.clock.advance(0);
        QVERIFY(QTest::qWaitFor([&] { return !world.dictation->hasOperation(); }));
        QCOMPARE(world.dictation->status(), DictationStatus::copied);
        QCOMPARE(world.dictation->items().first().text, QStringLiteral("next words"));
    }

    void cancelStopsAndDeletesOnlyARecording() {
        Recording world;
        const QString path = world.dictation->recordingPath();
        world.capture.deliver(4);
        world.dictation->cancelDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
        QVERIFY(!world.capture.isRunning());
        QVERIFY(!QFile::exists(path));
        QVERIFY(world.dictation->recordingPath().isEmpty());
        QCOMPARE(world.manager.items().size(), 0);
        QVERIFY(world.dictation->items().isEmpty());

        // In any other state it leaves the status alone.
        world.capture.prepareError = QStringLiteral("gone");
        world.dictation->beginDictation();
        world.dictation->cancelDictation();
        QCOMPARE(world.dictation->status(), DictationStatus::error);
    }

    void aRecordingStoppedButNotYetTranscribedIsDeletedAtQuit() {
        Recording world;
        world.capture.deliver(4);
        const QString path = std::get<QString>(world.dictation->stopRecording());
        QVERIFY(QFile::exists(path));
        world.dictation->cancelDictation();
        QVERIFY(!QFile::exists(path));
    }

    void strayRecordingsOlderThanADayAreDeleted() {
        DictationWorld world(false);
        QVERIFY(QDir().mkpath(DictationManager::recordingsFolderPath()));
        const auto makeFile = [](const QString& name, qint64 ageSeconds) {
            QFile file(DictationManager::recordingsFolderPath() + '/' + name);
            file.open(QIODevice::WriteOnly);
            file.write("RIFF");
            file.flush();
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        };
        makeFile(QStringLiteral("dictation-OLD.wav"), 25 * 3600);
        makeFile(QStringLiteral("dictation-RECENT.wav"), 3600);
        makeFile(QStringLiteral("notes.wav"), 25 * 3600);
        world.make();
        QCOMPARE(DictationWorld::recordings(), (QStringList{"dictation-RECENT.wav", "notes.wav"}));

        // A crash later in the run: the next recording's start clears what has aged since.
        makeFile(QStringLiteral("dictation-CRASHED.wav"), 30 * 3600);
        world.dictation->beginDictation();
        QVERIFY(!DictationWorld::recordings().contains(QStringLiteral("dictation-CRASHED.wav")));
        QVERIFY(QFile::exists(world.dictation->recordingPath()));
    }

    void theTargetIsTheFrontmostOtherApplication() {
        DictationWorld world;
        world.permissions.answerAtOnce = false;
        world.workspace.setFrontmost(QStringLiteral("Editor"));
        world.dictation->beginDictation();
        QCOMPARE(world.dictation->intendedTargetApplication()->localizedName, QStringLiteral("Editor"));
        world.permissions.answer(false);

        world.workspace.frontmost = platform::RunningApplication{QCoreApplication::applicationPid(), "Stowly", 7};
        world.dictation->beginDictation();
        QVERIFY(!world.dictation->intendedTargetApplication());
    }

    void theLevelOfABuffer_data() {
        QTest::addColumn<SampleFormat>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<double>>("firstChannel");
        QTest::addColumn<double>("otherChannels");
        QTest::addColumn<float>("level");
        const double halfway = std::pow(10.0, -27.5 / 20.0);
        QTest::newRow("silence") << SampleFormat::float32 << 1 << QList<double>{0.0} << 0.0 << 0.0f;
        QTest::newRow("below -55 dBFS") << SampleFormat::float32 << 1 << QList<double>{0.001} << 0.0 << 0.0f;
        QTest::newRow("full scale") << SampleFormat::float32 << 1 << QList<double>{1.0, -1.0} << 0.0 << 1.0f;
        QTest::newRow("-27.5 dBFS") << SampleFormat::float32 << 1 << QList<double>{halfway, -halfway} << 0.0 << 0.5f;
        QTest::newRow("only the first channel") << SampleFormat::float32 << 2 << QList<double>{0.0} << 1.0 << 0.0f;
        QTest::newRow("16-bit -27.5 dBFS") << SampleFormat::int16 << 2 << QList<double>{halfway} << 0.0 << 0.5f;
        QTest::newRow("32-bit full scale") << SampleFormat::int32 << 1 << QList<double>{-1.0} << 0.0 << 1.0f;
    }
    void theLevelOfABuffer() {
        QFETCH(SampleFormat, format);
        QFETCH(int, channels);
        QFETCH(QList<double>, firstChannel);
        QFETCH(double, otherChannels);
        QFETCH(float, level);
        const int frames = 1024;
        std::vector<float> floats(size_t(frames * channels));
        std::vector<qint16> shorts(floats.size());
        std::vector<qint32> ints(floats.size());
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                const double v = c == 0 ? firstChannel[f % firstChannel.size()] : otherChannels;
                const size_t i = size_t(f * channels + c);
                floats[i] = float(v);
                shorts[i] = qint16(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
                ints[i] = qint32(std::clamp<long long>(std::llround(v * 2147483648.0), INT32_MIN, INT32_MAX));
            }
        }
        const void* data = format == SampleFormat::int16   ? static_cast<const void*>(shorts.data())
                           : format == SampleFormat::int32 ? static_cast<const void*>(ints.data())
                                                           : static_cast<const void*>(floats.data());
        const float measured = DictationRecorder::inputLevel({data, frames, {48000, channels, format}});
        QVERIFY2(std::abs(measured - level) < 0.001f, qPrintable(QString::number(measured)));
        QCOMPARE(DictationRecorder::inputLevel({data, 0, {48000, channels, format}}), 0.0f);
    }
};

QTEST_GUILESS_MAIN(tst_DictationRecording)
#include "tst_DictationRecording.moc"
