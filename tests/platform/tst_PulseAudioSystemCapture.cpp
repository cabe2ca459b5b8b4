// The PulseAudio system-audio capture without a sound server: the start fails with the server's error code and
// the reason that names it, and leaves nothing open.
#include "platform/linux/PulseAudioSystemCapture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_PulseAudioSystemCapture : public QObject {
    Q_OBJECT
private slots:
    void startWithoutServerFailsWithItsCode() {
        QTemporaryDir dir;
        qputenv("PULSE_SERVER", ("unix:" + dir.filePath(u"no-server"_s)).toUtf8());
        platform::linux_::PulseAudioSystemCapture capture;
        capture.stop();
        int buffers = 0;
        const auto error = capture.start(
            16000, [&](const float*, qsizetype) { ++buffers; }, [](const QString&) {});
        QVERIFY(error);
        QCOMPARE(error->message, u"Couldn’t start System Audio capture."_s);
        QVERIFY(error->code > 0);
        QCOMPARE(error->failureReason, std::optional<QString>(u"PulseAudio error %1."_s.arg(error->code)));
        capture.stop();
        capture.stop();
        // Nothing stayed open: a second attempt goes through the same steps.
        const auto again = capture.start(
            16000, [](const float*, qsizetype) {}, [](const QString&) {});
        QVERIFY(again);
        QCOMPARE(again->code, error->code);
        QCOMPARE(buffers, 0);
    }
};

QTEST_GUILESS_MAIN(tst_PulseAudioSystemCapture)
#include "tst_PulseAudioSystemCapture.moc"
