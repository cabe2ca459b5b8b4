#include "dictation/DictationManager.h"
#include "dictation/DictationTranscriber.h"

#include "DictationWorld.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString dictated = QStringLiteral("Meet me at noon");

// What another application left on the clipboard before the dictation: text, an image and a type of its own.
FakePasteboard::Contents earlierClipboard() {
    FakePasteboard::Contents contents;
    contents.string = QStringLiteral("earlier copy");
    contents.data.insert(platform::Pasteboard::DataType::PNG, QByteArray("\x89PNG-bytes", 10));
    contents.other.append({QStringLiteral("application/x-vendor-note"), QByteArray("vendor data")});
    return contents;
}

// A controller whose statuses are recorded, with one dictation ready to be spoken.
struct Delivering : DictationWorld {
    QList<DictationStatus::Kind> statuses;
    double pasteAt = -1;

    Delivering() {
        trust.trusted = true;
        workspace.setFrontmost(QStringLiteral("Editor"));
        QObject::connect(dictation.get(), &DictationManager::statusChanged, dictation.get(),
                         [this] { statuses.append(dictation->status()); });
        keystrokes.onPaste = [this] { pasteAt = clock.elapsed(); };
        loader.pipeline->texts = {dictated};
    }

    // Records `seconds` of audio, lets go of the key and waits until the finishing sequence has ended.
    bool dictate(double seconds = 2.0, bool withAudio = true) {
        dictation->beginDictation();
        // The load the recording started has ended, so the finish finds the model as that load left it.
        if (!QTest::qWaitFor([this] { return !model.isLoading(); }))
            return false;
        if (withAudio)
            capture.deliver(4);
        clock.advance(seconds);
        dictation->endDictation();
        clock.advance(0);
        return QTest::qWaitFor([this] { return !dictation->hasOperation(); });
    }
};

} // namespace

class tst_DictationDelivery : public QObject {
    Q_OBJECT

    PrivateHome m_home;

private slots:
    void initTestCase() { QVERIFY(m_home.enter()); }

    void cleanTranscript_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("markers between words leave one space") << "one[BLANK_AUDIO]two [SILENCE] three<|nospeech|>four"
                                                               << "one two three four";
        QTest::newRow("markers at the ends vanish") << "[SILENCE] hello [BLANK_AUDIO]"
                                                    << "hello";
        QTest::newRow("only markers, spaces and line ends") << " [BLANK_AUDIO]\n\t<|nospeech|>\r\n "
                                                            << "";
        QTest::newRow("markers keep their case") << "a [blank_audio] b"
                                                 << "a [blank_audio] b";
        QTest::newRow("runs of white space") << "  one \n\n two\t\tthree  "
                                             << "one two three";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cleanTranscript() {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(DictationTranscriber::cleanTranscript(text), cleaned);
    }

    void resultsAreJoinedWithOneSpaceAndCleaned() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.loader.pipeline->texts = {QStringLiteral("Hello there "), QStringLiteral(" [BLANK_AUDIO]"),
                                        QStringLiteral(" how are you")};
        QVERIFY(world.dictate());
        QCOMPARE(world.dictation->items().value(0).text, QStringLiteral("Hello there how are you"));
    }

    // Auto-paste, target, trust and restore: what reaches the clipboard and when, which keystrokes are sent, and
    // the statuses shown.
    void deliveryMatrix_data() {
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<int>("activations");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("restored");
        QTest::newRow("pasted and restored") << true << "present" << true << true << 1 << true << 0 << true;
        QTest::newRow("pasted, restore off") << true << "present" << true << false << 1 << true << 0 << false;
        QTest::newRow("target quit") << true << "gone" << true << true << 1 << false << 0 << false;
        QTest::newRow("no target") << true << "none" << true << true << 0 << false << 0 << false;
        QTest::newRow("untrusted") << true << "present" << false << true << 0 << false << 1 << false;
        QTest::newRow("untrusted, no target") << true << "none" << false << true << 0 << false << 1 << false;
        QTest::newRow("auto-paste off") << false << "present" << true << true << 0 << false << 0 << false;
        QTest::newRow("auto-paste off, untrusted") << false << "present" << false << true << 0 << false << 0 << false;
    }
    void deliveryMatrix() {
        QFETCH(bool, autoPaste);
        QFETCH(QString, target);
        QFETCH(bool, trusted);
        QFETCH(bool, restore);
        QFETCH(int, activations);
        QFETCH(bool, pasted);
        QFETCH(int, prompts);
        QFETCH(bool, restored);

        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.dictation->setAutoPaste(autoPaste);
        world.dictation->setRestoreClipboard(restore);
        world.trust.trusted = trusted;
        world.workspace.activatable = target != QLatin1String("gone");
        if (target == QLatin1String("none"))
            world.workspace.frontmost.reset();
        world.pasteboard.copy(earlierClipboard());
        world.manager.startMonitoring();

        QVERIFY(world.dictate());
        const double deliveredAt = world.clock.elapsed();
        // The text is on the clipboard as soon as it is delivered, and the status is final at once.
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(dictated));
        QCOMPARE(world.pasteboard.formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(world.workspace.activations.size(), activations);
        QCOMPARE(world.trust.prompts, prompts);
        const DictationStatus::Kind delivered = pasted ? DictationStatus::idle : DictationStatus::copied;
        QCOMPARE(world.dictation->status(), delivered);
        QVERIFY(!world.dictation->intendedTargetApplication());
        QCOMPARE(world.dictation->items().size(), 1);

        world.clock.advance(0.11);
        QCOMPARE(world.keystrokes.pastes, 0);
        world.clock.advance(0.43);
        QCOMPARE(world.keystrokes.pastes, pasted ? 1 : 0);
        if (pasted)
            QCOMPARE(world.pasteAt - deliveredAt, 0.12);
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(dictated));

        world.clock.advance(0.01);
        if (restored) {
            const FakePasteboard::Contents earlier = earlierClipboard();
            QCOMPARE(world.pasteboard.contents().string, earlier.string);
            QCOMPARE(world.pasteboard.contents().data, earlier.data);
            QCOMPARE(world.pasteboard.contents().other, earlier.other);
        } else {
            QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(dictated));
        }

        world.clock.advance(0.44);
        QCOMPARE(world.dictation->status(), delivered);
        world.clock.advance(0.02);
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
        const QList<DictationStatus::Kind> expected{DictationStatus::requestingMicrophone, DictationStatus::recording,
                                                    DictationStatus::transcribing, delivered};
        QCOMPARE(world.statuses.mid(0, 4), expected);

        // Neither the dictated text nor the restored clipboard reaches the clipboard history.
        world.clock.advance(3);
        QCOMPARE(world.manager.itemCount(), 0);
    }

    void aCopyAfterThePasteIsNotOverwritten() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.pasteboard.copy(earlierClipboard());
        QVERIFY(world.dictate());
        world.clock.advance(0.3);
        world.pasteboard.copyText(QStringLiteral("copied by the user"));
        const qint64 count = world.pasteboard.changeCount();
        world.clock.advance(0.5);
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(QStringLiteral("copied by the user")));
        QCOMPARE(world.pasteboard.changeCount(), count);
        // No second ignore window: once the first has ended, the user's next copy is in the history.
        world.manager.startMonitoring();
        world.clock.advance(0.5);
        world.pasteboard.copyText(QStringLiteral("next copy"));
        world.clock.advance(0.5);
        QCOMPARE(world.manager.itemCount(), 1);
    }

    void anEmptyClipboardIsRestoredEmpty() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        QVERIFY(world.dictate());
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(dictated));
        world.clock.advance(0.55);
        QVERIFY(world.pasteboard.formats().isEmpty());
        world.clock.advance(1);
        QVERIFY(world.pasteboard.formats().isEmpty());
    }

    void theCopiedStatusResetLeavesANewDictationAlone() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.dictation->setAutoPaste(false);
        QVERIFY(world.dictate());
        QCOMPARE(world.dictation->status(), DictationStatus::copied);
        world.clock.advance(0.5);
        world.dictation->beginDictation();
        world.clock.advance(0.6);
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        world.dictation->cancelDictation();
    }

    void historyKeepsTheDurationAndSmartVoiceRewritesTheText() {
        Delivering world;
        world.loader.pipeline->texts = {QStringLiteral("please make a shopping list of apples and pears")};
        QVERIFY(world.dictate(3.0));
        const QString list = QStringLiteral("Shopping List\n\n- Apples\n- Pears");
        QCOMPARE(world.dictation->items().value(0).text, list);
        QCOMPARE(world.dictation->items().value(0).duration, 3.0);
        QVERIFY(world.statuses.contains(DictationStatus::understanding));
        QCOMPARE(world.statuses.indexOf(DictationStatus::understanding),
                 world.statuses.indexOf(DictationStatus::transcribing) + 1);
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(list));
        QVERIFY(DictationWorld::recordings().isEmpty());
    }

    // Each failure deletes the recording, shows its message and leaves history and clipboard alone.
    void failuresDeleteTheRecording_data() {
        QTest::addColumn<QString>("loadError");
        QTest::addColumn<QString>("transcribeError");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("withAudio");
        QTest::addColumn<QString>("message");
        QTest::newRow("too short") << ""
                                   << "" << QStringList{dictated} << false << "The recording was too short. Try again.";
        QTest::newRow("model fails to load") << "The model files are missing."
                                             << "" << QStringList{dictated} << true << "The model files are missing.";
        QTest::newRow("recognizer fails")
            << ""
            << "The decoder gave up." << QStringList{dictated} << true << "The decoder gave up.";
        QTest::newRow("no speech") << ""
                                   << "" << QStringList{QStringLiteral(" [BLANK_AUDIO] "), QStringLiteral("")} << true
                                   << "No speech was detected.";
    }
    void failuresDeleteTheRecording() {
        QFETCH(QString, loadError);
        QFETCH(QString, transcribeError);
        QFETCH(QStringList, texts);
        QFETCH(bool, withAudio);
        QFETCH(QString, message);
        Delivering world;
        world.loader.setError(loadError);
        world.loader.pipeline->error = transcribeError;
        world.loader.pipeline->texts = texts;
        world.pasteboard.copyText(QStringLiteral("the user's"));
        QVERIFY(world.dictate(2.0, withAudio));
        QCOMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), message);
        QVERIFY(DictationWorld::recordings().isEmpty());
        QVERIFY(world.dictation->items().isEmpty());
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(QStringLiteral("the user's")));
        QCOMPARE(world.keystrokes.pastes, 0);
    }

    // The text comes from the transcription that heard the recording while it was made; the file is transcribed
    // only when there was none or it failed. Either way the model is loaded once.
    void theLiveTranscriptionIsUsedAndTheFileOnlyWhenItFailed_data() {
        QTest::addColumn<QStringList>("liveTexts");
        QTest::addColumn<QString>("liveError");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fileDecoded");
        QTest::newRow("heard live") << QStringList{QStringLiteral("heard"), QStringLiteral(" live")} << ""
                                    << "heard live" << false;
        QTest::newRow("live failed") << QStringList() << "Part of the recording was missed." << dictated << true;
        QTest::newRow("no live transcription") << QStringList() << "" << dictated << true;
    }
    void theLiveTranscriptionIsUsedAndTheFileOnlyWhenItFailed() {
        QFETCH(QStringList, liveTexts);
        QFETCH(QString, liveError);
        QFETCH(QString, text);
        QFETCH(bool, fileDecoded);
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.loader.liveTexts = liveTexts;
        world.loader.liveError = liveError;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(world.dictate());
            QCOMPARE(world.dictation->status(), DictationStatus::idle);
            QCOMPARE(world.dictation->items().value(0).text, text);
            QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(text));
            QCOMPARE(world.loader.pipeline->paths.size(), fileDecoded ? round + 1 : 0);
            QVERIFY(DictationWorld::recordings().isEmpty());
        }
        QCOMPARE(world.loader.loads.load(), 1);
        const bool live = !liveTexts.isEmpty() || !liveError.isEmpty();
        QCOMPARE(world.loader.lives.size(), live ? 2 : 0);
        for (const auto& session : std::as_const(world.loader.lives))
            QVERIFY(session.expired());
        for (const platform::AudioFormat& format : std::as_const(world.loader.liveFormats))
            QCOMPARE(format, world.capture.format);
    }

    // Every buffer the file gets reaches the live transcription, which is asked for its text only after it was told
    // that the recording ended.
    void theLiveTranscriptionHearsWhatTheFileGets() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.loader.liveTexts = {dictated};
        world.dictation->beginDictation();
        QTRY_COMPARE(world.dictation->status(), DictationStatus::recording);
        QCOMPARE(world.loader.lives.size(), 1);
        const std::shared_ptr<FakeLiveTranscription> live = world.loader.lives.first().lock();
        QVERIFY(live);
        world.capture.deliver(3);
        QCOMPARE(live->frames.load(), 3 * platform::AudioCapture::bufferFrames);
        QVERIFY(!live->ended);
        world.dictation->endDictation();
        world.clock.advance(0);
        QVERIFY(QTest::qWaitFor([&] { return !world.dictation->hasOperation(); }));
        QCOMPARE(live->frames.load(), 3 * platform::AudioCapture::bufferFrames);
        QVERIFY(live->ended);
        QVERIFY(!live->askedBeforeEnd);
        QCOMPARE(world.dictation->items().value(0).text, dictated);
    }

    // A dictation that ends without a transcription lets its live one go, so the decoding stops.
    void aDictationEndingWithoutTextDropsItsLiveTranscription_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("too short") << "too short";
        QTest::newRow("model fails to load") << "model fails";
        QTest::newRow("quit while recording") << "quit";
        QTest::newRow("input lost before any audio") << "input lost";
    }
    void aDictationEndingWithoutTextDropsItsLiveTranscription() {
        QFETCH(QString, ending);
        Delivering world;
        world.loader.liveTexts = {dictated};
        if (ending == QLatin1String("model fails"))
            world.loader.setError(QStringLiteral("no model"));
        if (ending == QLatin1String("quit") || ending == QLatin1String("input lost")) {
            world.dictation->beginDictation();
            QTRY_COMPARE(world.dictation->status(), DictationStatus::recording);
            if (ending == QLatin1String("quit")) {
                world.capture.deliver(2);
                world.dictation->cancelDictation();
            } else {
                world.capture.loseInput(QStringLiteral("The microphone went away."));
                QTRY_COMPARE(world.dictation->status(), DictationStatus::error);
            }
        } else {
            QVERIFY(world.dictate(2.0, ending != QLatin1String("too short")));
            QCOMPARE(world.dictation->status(), DictationStatus::error);
        }
        QCOMPARE(world.loader.lives.size(), 1);
        QVERIFY(world.loader.lives.first().expired());
        QVERIFY(world.loader.pipeline->paths.isEmpty());
        QVERIFY(world.dictation->items().isEmpty());
    }

    void requestsDuringALoadShareIt() {
        DictationWorld world;
        world.loader.gated = true;
        QSignalSpy statuses(world.dictation.get(), &DictationManager::statusChanged);
        for (int i = 0; i < 3; ++i)
            world.dictation->prepareModelIfNeeded();
        QCOMPARE(world.dictation->status(), DictationStatus::preparingModel);
        world.loader.release();
        QTRY_VERIFY(world.dictation->isModelReady());
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
        QCOMPARE(world.loader.loads.load(), 1);
        QCOMPARE(statuses.count(), 2);
        QCOMPARE(world.loader.config().model, QStringLiteral("base.en"));
        QCOMPARE(world.loader.config().downloadBase, DictationManager::dictationFolderPath());

        // Ready: nothing more happens.
        world.dictation->prepareModelIfNeeded();
        QCoreApplication::processEvents();
        QCOMPARE(world.loader.loads.load(), 1);
        QCOMPARE(statuses.count(), 2);
    }

    void aFailedLoadIsShownAndTheNextRequestLoadsAgain() {
        DictationWorld world;
        world.loader.setError(QStringLiteral("no model"));
        world.dictation->prepareModelIfNeeded();
        QTRY_COMPARE(world.dictation->status(), DictationStatus::error);
        QCOMPARE(world.dictation->errorMessage(), QStringLiteral("Couldn\u2019t prepare the dictation model"));
        QVERIFY(!world.dictation->isModelReady());
        world.loader.setError({});
        world.dictation->prepareModelIfNeeded();
        QTRY_VERIFY(world.dictation->isModelReady());
        QCOMPARE(world.loader.loads.load(), 2);
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
    }

    void aLoadFailingWhileRecordingKeepsTheRecordingAndTheFinishLoadsAgain() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.loader.gated = true;
        world.loader.setError(QStringLiteral("no model"));
        world.dictation->beginDictation();
        QTRY_COMPARE(world.loader.loads.load(), 1);
        world.loader.release();
        QTRY_VERIFY(!world.model.isLoading());
        QCOMPARE(world.dictation->status(), DictationStatus::recording);
        QVERIFY(!world.dictation->isModelReady());

        world.loader.setError({});
        world.loader.gated = false;
        world.capture.deliver(2);
        world.dictation->endDictation();
        world.clock.advance(0);
        QCOMPARE(world.dictation->status(), DictationStatus::preparingModel);
        QVERIFY(QTest::qWaitFor([&] { return !world.dictation->hasOperation(); }));
        QCOMPARE(world.loader.loads.load(), 2);
        QCOMPARE(world.dictation->items().value(0).text, dictated);
        QCOMPARE(world.statuses.mid(2),
                 (QList<DictationStatus::Kind>{DictationStatus::preparingModel, DictationStatus::idle,
                                               DictationStatus::transcribing, DictationStatus::idle}));
    }

    void theFinishWaitsForTheLoadStartedByTheRecording() {
        Delivering world;
        world.dictation->setSmartVoiceEnabled(false);
        world.loader.gated = true;
        world.dictation->beginDictation();
        world.capture.deliver(2);
        world.dictation->endDictation();
        world.clock.advance(0);
        QCOMPARE(world.dictation->status(), DictationStatus::preparingModel);
        QTest::qWait(20);
        QCOMPARE(world.dictation->status(), DictationStatus::preparingModel);
        world.loader.release();
        QVERIFY(QTest::qWaitFor([&] { return !world.dictation->hasOperation(); }));
        QCOMPARE(world.loader.loads.load(), 1);
        QCOMPARE(world.statuses.mid(2),
                 (QList<DictationStatus::Kind>{DictationStatus::preparingModel, DictationStatus::transcribing,
                                               DictationStatus::idle}));
    }
};

QTEST_GUILESS_MAIN(tst_DictationDelivery)
#include "tst_DictationDelivery.moc"
