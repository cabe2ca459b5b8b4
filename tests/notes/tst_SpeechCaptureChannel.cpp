// The speech channel over the fake recogniser: how results become committed and partial text, when tasks are
// replaced, which errors reach the owner, and that a replaced or stopped task adds what it still decodes in its own
// place and nothing after its final result.
#include "notes/SpeechCaptureChannel.h"

#include "FakeSpeechRecognizer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Owns the fake recognisers and the channel, and records in order every text the channel sends its
// owner, updates and errors apart.
struct Channel {
    FakeSpeechRecognizers recognizers;
    QStringList updates;
    QStringList errors;
    // The callbacks capture this, so a Channel must stay where it was built; each test keeps it as
    // a local.
    std::shared_ptr<SpeechCaptureChannel> channel = SpeechCaptureChannel::make(
        recognizers, QLocale(QLocale::English, QLocale::UnitedStates),
        [this](const QString& text) { updates.append(text); }, [this](const QString& text) { errors.append(text); });

    // The one recogniser every task is started on; tasks keeps them in start order, so task(0) is
    // the first.
    FakeSpeechRecognizer& recognizer() { return *recognizers.shared; }
    FakeSpeechRecognitionTask& task(qsizetype i) { return *recognizer().tasks.at(i); }
    FakeSpeechRecognitionTask& lastTask() { return *recognizer().tasks.last(); }
    // Lets a test look only at what the channel sends after a given point.
    void clearCalls() {
        updates.clear();
        errors.clear();
    }
};

} // namespace

class tst_SpeechCaptureChannel : public QObject {
    Q_OBJECT
private slots:
    // start returns an error only on failure, so a null result means the channel is running with
    // one task.
    void startMakesOnDeviceRequestWithPartials() {
        Channel c;
        QVERIFY(!c.channel->start());
        QVERIFY(c.channel->isActive());
        QCOMPARE(c.recognizer().tasks.size(), 1);
        const auto& options = c.lastTask().request->options;
        QVERIFY(options.shouldReportPartialResults);
        QVERIFY(options.requiresOnDeviceRecognition);
        QVERIFY(options.addsPunctuation);

        const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        // Samples reach the running task's request as given, with their rate passed through.
        c.channel->append(samples, 4, 1, 16000);
        QCOMPARE(c.lastTask().request->samples.size(), 4);
        QCOMPARE(c.lastTask().request->sampleRate, 16000);
    }

    // Each row breaks one condition that start checks; the first two share the unavailable
    // message, while a recogniser that cannot run on the device gets its own.
    void startFailures_data() {
        QTest::addColumn<bool>("hasLanguage");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<QString>("message");
        QTest::newRow("no recogniser for the language")
            << false << true << true << SpeechCaptureChannel::unavailableMessage;
        QTest::newRow("not available") << true << false << true << SpeechCaptureChannel::unavailableMessage;
        QTest::newRow("not on the device") << true << true << false << SpeechCaptureChannel::noOnDeviceMessage;
    }
    void startFailures() {
        QFETCH(bool, hasLanguage);
        QFETCH(bool, available);
        QFETCH(bool, onDevice);
        QFETCH(QString, message);
        Channel c;
        // With no languages, no recogniser is found for the channel's locale.
        if (!hasLanguage)
            c.recognizers.languages.clear();
        c.recognizer().available = available;
        c.recognizer().onDevice = onDevice;
        const auto error = c.channel->start();
        QVERIFY(error);
        QCOMPARE(error->message, message);
        QVERIFY(!c.channel->isActive());
        // A failed start leaves no task behind and sends no text.
        QVERIFY(c.recognizer().tasks.isEmpty());
        QVERIFY(c.updates.isEmpty());
    }

    // A final result cancels and ends its task and starts a second; its text stays as a committed
    // piece, and the new task's trimmed partial follows it after a single space.
    void finalResultCommitsAndRotates() {
        Channel c;
        QVERIFY(!c.channel->start());
        c.task(0).deliver(u"hello world"_s, false);
        QCOMPARE(c.channel->currentText(), u"hello world"_s);
        c.task(0).deliver(u"Hello world."_s, true);
        // The final result replaced the partial text and then became a committed piece of a new task.
        QCOMPARE(c.recognizer().tasks.size(), 2);
        QVERIFY(c.task(0).cancelled);
        QVERIFY(c.task(0).request->ended);
        QCOMPARE(c.channel->currentText(), u"Hello world."_s);
        QCOMPARE(c.updates.last(), u"Hello world."_s);
        c.lastTask().deliver(u" fine "_s, false);
        QCOMPARE(c.channel->currentText(), u"Hello world. fine"_s);
        QVERIFY(c.errors.isEmpty());
    }

    // Pieces are trimmed and joined by one space, and blank ones are dropped; for example, the
    // finals "  " and "Yes" with an empty partial give "Yes".
    void textJoinsTrimmedPieces_data() {
        QTest::addColumn<QStringList>("finals");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two pieces and a partial")
            << QStringList{u"Hello world."_s, u"How are you?"_s} << u" fine "_s << u"Hello world. How are you? fine"_s;
        QTest::newRow("blank partial is left out") << QStringList{u"Hello."_s} << u" \n\t "_s << u"Hello."_s;
        QTest::newRow("blank final is not committed") << QStringList{u"  "_s, u"Yes"_s} << u""_s << u"Yes"_s;
        QTest::newRow("nothing") << QStringList{} << u""_s << u""_s;
    }
    void textJoinsTrimmedPieces() {
        QFETCH(QStringList, finals);
        QFETCH(QString, partial);
        QFETCH(QString, expected);
        Channel c;
        QVERIFY(!c.channel->start());
        for (const QString& text : finals)
            c.lastTask().deliver(text, true);
        c.lastTask().deliver(partial, false);
        QCOMPARE(c.channel->currentText(), expected);
        QCOMPARE(c.updates.last(), expected);
    }

    // The replaced task ended before the late results came, so they add nothing and its partial
    // stays as the committed text.
    void resultsOfFinishedReplacedTaskAreDropped() {
        Channel c;
        QVERIFY(!c.channel->start());
        c.task(0).deliver(u"first part"_s, false);
        c.channel->rotate();
        QCOMPARE(c.recognizer().tasks.size(), 2);
        QVERIFY(c.task(0).request->ended);
        // With the fake's defaults, ending a task's audio finishes it, so the channel is settled
        // right after the rotation.
        QVERIFY(c.channel->isSettled());
        c.clearCalls();
        c.task(0).deliver(u"first part again"_s, true);
        c.task(0).deliverError(u"Recognition failed"_s);
        QVERIFY(c.updates.isEmpty());
        QVERIFY(c.errors.isEmpty());
        QCOMPARE(c.recognizer().tasks.size(), 2);
        QCOMPARE(c.channel->currentText(), u"first part"_s);
    }

    // A replaced task still decoding its audio fills its own place, before the new task's words, up to its final
    // result; nothing after that counts.
    void replacedTaskStillDecodingFillsItsPlace() {
        Channel c;
        // The replaced task keeps decoding after its audio ends, so the rotation neither cancels
        // it nor settles the channel.
        c.recognizer().finishOnEndAudio = false;
        QVERIFY(!c.channel->start());
        c.task(0).deliver(u"first"_s, false);
        c.channel->rotate();
        QVERIFY(!c.task(0).cancelled);
        QVERIFY(c.task(0).request->ended);
        QVERIFY(!c.channel->isSettled());
        c.lastTask().deliver(u"second"_s, false);
        QCOMPARE(c.channel->currentText(), u"first second"_s);
        // The old task's newer partial replaces its own piece, still ahead of the new task's
        // words.
        c.task(0).deliver(u"first part"_s, false);
        QCOMPARE(c.updates.last(), u"first part second"_s);
        QVERIFY(!c.channel->isSettled());
        c.task(0).deliver(u"first part done."_s, true);
        QVERIFY(c.channel->isSettled());
        // Its final result neither rotates the channel nor is followed by anything.
        QCOMPARE(c.recognizer().tasks.size(), 2);
        // Anything after its final result, here a partial, is dropped.
        c.task(0).deliver(u"late"_s, false);
        QCOMPARE(c.channel->currentText(), u"first part done. second"_s);
        QVERIFY(c.errors.isEmpty());
    }

    // Both spellings of a cancelled request are kept from the owner; any other message reaches it
    // unchanged.
    void errorsReachOwnerUnlessCancelled_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reported");
        QTest::newRow("Canceled") << u"Recognition request was Canceled"_s << false;
        QTest::newRow("CANCELLED") << u"CANCELLED"_s << false;
        QTest::newRow("other") << u"The speech model couldn’t be loaded."_s << true;
    }
    void errorsReachOwnerUnlessCancelled() {
        QFETCH(QString, message);
        QFETCH(bool, reported);
        Channel c;
        QVERIFY(!c.channel->start());
        c.lastTask().deliver(u"kept"_s, false);
        c.clearCalls();
        c.lastTask().deliverError(message);
        // Whether reported or not, the error sends the text so far once more as an update.
        QCOMPARE(c.updates, QStringList{u"kept"_s});
        QCOMPARE(c.errors, reported ? QStringList{message} : QStringList{});
        // An error alone neither stops nor rotates the channel.
        QVERIFY(c.channel->isActive());
        QCOMPARE(c.recognizer().tasks.size(), 1);
    }

    void stopKeepsWhatTheTaskStillDecodes() {
        Channel c;
        c.recognizer().finishOnEndAudio = false;
        QVERIFY(!c.channel->start());
        c.task(0).deliver(u"last words"_s, false);
        c.clearCalls();
        // Stopping ends the task's audio without cancelling it and sends the current text once;
        // the channel is no longer active but not yet settled.
        c.channel->stop();
        QVERIFY(!c.task(0).cancelled);
        QVERIFY(c.task(0).request->ended);
        QCOMPARE(c.updates, QStringList{u"last words"_s});
        QVERIFY(!c.channel->isActive());
        QVERIFY(!c.channel->isSettled());

        c.task(0).deliver(u"last words and"_s, false);
        c.task(0).deliver(u"last words and more"_s, true);
        QCOMPARE(c.channel->currentText(), u"last words and more"_s);
        QVERIFY(c.channel->isSettled());
        // One update from the stop and one for each of the two results delivered after it.
        QCOMPARE(c.updates.size(), 3);

        // Nothing after the final result counts, and a stopped channel does nothing more.
        c.task(0).deliver(u"last words"_s, false);
        c.task(0).deliverError(u"Recognition failed"_s);
        QCOMPARE(c.channel->currentText(), u"last words and more"_s);
        QCOMPARE(c.updates.size(), 3);
        QVERIFY(c.errors.isEmpty());
        // A second stop, a rotation and appended audio all do nothing once the channel has
        // stopped.
        c.channel->stop();
        c.channel->rotate();
        QCOMPARE(c.updates.size(), 3);
        QCOMPARE(c.recognizer().tasks.size(), 1);
        const float samples[2] = {0.5f, 0.5f};
        c.channel->append(samples, 2, 1, 16000);
        QVERIFY(c.task(0).request->samples.isEmpty());
    }

    void abandoningCancelsWhatStillDecodes_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stopped") << true;
        QTest::newRow("rotated") << false;
    }
    void abandoningCancelsWhatStillDecodes() {
        QFETCH(bool, stopped);
        Channel c;
        c.recognizer().finishOnEndAudio = false;
        QVERIFY(!c.channel->start());
        c.task(0).deliver(u"half"_s, false);
        if (stopped)
            c.channel->stop();
        else
            c.channel->rotate();
        // Whether the task was left by a stop or a rotation, abandoning cancels it and settles the
        // channel, so its later final is ignored and the text stays "half".
        c.channel->abandonUnsettled();
        QVERIFY(c.task(0).cancelled);
        QVERIFY(c.channel->isSettled());
        c.task(0).deliver(u"half a sentence"_s, true);
        QCOMPARE(c.channel->currentText(), u"half"_s);
    }

    void rotationWithoutRecogniserKillsChannelKeepingText() {
        Channel c;
        QVERIFY(!c.channel->start());
        c.task(0).deliver(u"said before"_s, false);
        c.recognizer().available = false;
        c.clearCalls();
        // The rotation cannot start a new task: the owner gets the unavailable message once and
        // the old task's text once, and the channel goes inactive.
        c.channel->rotate();
        QCOMPARE(c.errors, QStringList{SpeechCaptureChannel::unavailableMessage});
        // Only the old task finishing what it heard.
        QCOMPARE(c.updates, QStringList{u"said before"_s});
        QVERIFY(!c.channel->isActive());
        QCOMPARE(c.channel->currentText(), u"said before"_s);
        // Results from the old task after the failed rotation change nothing.
        c.task(0).deliver(u"said before said before"_s, false);
        QCOMPARE(c.channel->currentText(), u"said before"_s);
        const float samples[2] = {0.5f, 0.5f};
        c.channel->append(samples, 2, 1, 16000);
        QVERIFY(c.task(0).request->samples.isEmpty());
        c.channel->stop();
        QCOMPARE(c.errors.size(), 1);
        QCOMPARE(c.updates.size(), 1);
    }

    void releasedChannelHearsNothing() {
        FakeSpeechRecognizers recognizers;
        int calls = 0;
        auto channel = SpeechCaptureChannel::make(
            recognizers, QLocale(QLocale::English), [&](const QString&) { ++calls; }, [&](const QString&) { ++calls; });
        QVERIFY(!channel->start());
        auto task = recognizers.shared->tasks.first();
        // Releasing the channel's only shared_ptr ends it; the task's later final must then reach
        // neither callback.
        channel.reset();
        task->deliver(u"too late"_s, true);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(tst_SpeechCaptureChannel)
#include "tst_SpeechCaptureChannel.moc"
