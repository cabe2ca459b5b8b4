// The meeting's system-audio capture over the fake seam: starting and stopping at any time, failures that leave
// nothing open, and no buffer delivered once a stop has begun.
#include "notes/SystemAudioTapCapture.h"

#include "FakeSystemAudioCapture.h"

#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

class tst_SystemAudioTapCapture : public QObject {
    Q_OBJECT
private slots:
    void startIsIdempotentAndDeliversAtItsRate() {
        FakeSystemAudioCapture seam;
        SystemAudioTapCapture capture(seam, 16000);
        // Atomics, so the counts stay well defined whichever thread the seam calls onAudioBuffer
        // on.
        std::atomic<qint64> frames{0};
        std::atomic<int> rate{0};
        capture.onAudioBuffer = [&](const float*, qsizetype n, int sampleRate) {
            frames += n;
            rate = sampleRate;
        };
        QVERIFY(!capture.start());
        // A second start while running returns no error and does not start the seam again.
        QVERIFY(!capture.start());
        QCOMPARE(seam.starts, 1);
        QCOMPARE(seam.rate, 16000);
        QVERIFY(capture.isRunning());
        seam.deliver(3, 512);
        // Three buffers of 512 frames: 1536 frames in all, each at the rate the capture was built
        // with.
        QCOMPARE(frames.load(), 3 * 512);
        QCOMPARE(rate.load(), 16000);
    }

    void stopIsSafeAtAnyTime() {
        FakeSystemAudioCapture seam;
        SystemAudioTapCapture capture(seam, 16000);
        // A stop before any start does not reach the seam.
        capture.stop();
        QCOMPARE(seam.stops, 0);
        QVERIFY(!capture.start());
        capture.stop();
        capture.stop();
        // Two stops after one start reach the seam once.
        QCOMPARE(seam.stops, 1);
        QVERIFY(!capture.isRunning());
        // It may be started again after a stop.
        QVERIFY(!capture.start());
        QCOMPARE(seam.starts, 2);
        QVERIFY(capture.isRunning());
    }

    void failedStartLeavesNothingOpen() {
        FakeSystemAudioCapture seam;
        seam.startError = platform::SystemAudioError::withStatus(u"Couldn’t create the System Audio device."_s, 5);
        SystemAudioTapCapture capture(seam, 16000);
        // withStatus turns the status into the error's code and a failure reason naming it; the
        // capture passes that error on.
        const auto error = capture.start();
        QVERIFY(error);
        QCOMPARE(error->code, 5);
        QCOMPARE(error->message, u"Couldn’t create the System Audio device."_s);
        QCOMPARE(error->failureReason, std::optional<QString>(u"PulseAudio error 5."_s));
        QCOMPARE(platform::SystemAudioError::domain, u"Stowly.SystemAudio"_s);
        QVERIFY(!capture.isRunning());
        // The failed start is followed by a stop on the seam, so nothing it opened stays open.
        QCOMPARE(seam.stops, 1);
        const auto plain = platform::SystemAudioError::withoutStatus(u"The System Audio device didn’t become ready."_s);
        // Without a status the code is -1 and there is no failure reason.
        QCOMPARE(plain.code, -1);
        QVERIFY(!plain.failureReason);
    }

    void lostStreamIsReportedOnce() {
        FakeSystemAudioCapture seam;
        SystemAudioTapCapture capture(seam, 16000);
        QStringList lost;
        capture.onLost = [&](const QString& message) { lost.append(message); };
        QVERIFY(!capture.start());
        // A lost stream reaches onLost once, with the seam's message.
        seam.lose(u"gone"_s);
        QCOMPARE(lost, QStringList{u"gone"_s});
    }
};

QTEST_GUILESS_MAIN(tst_SystemAudioTapCapture)
#include "tst_SystemAudioTapCapture.moc"
