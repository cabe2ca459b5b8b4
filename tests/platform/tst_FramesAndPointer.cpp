// The real frame clock ticks only while an animation wants frames, and the X pointer monitor counts a move only
// with no button held or the left one (a drag); moves with the right or middle button held are not its business.
#include "platform/linux/QtFrameClock.h"
#include "platform/linux/X11PointerMonitor.h"

#include <QTest>

#include <memory>

class tst_FramesAndPointer : public QObject {
    Q_OBJECT
private slots:
    void framesRunOnlyWhileWanted() {
        platform::linux_::QtFrameClock frames;
        QVERIFY(!frames.isRunning());
        int calls = 0;
        double last = -1;
        bool monotonic = true;
        frames.requestFrames(nullptr, [&](double now) {
            monotonic &= now >= last;
            last = now;
            return ++calls < 3;
        });
        QVERIFY(frames.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isRunning(), 5000);
        QCOMPARE(calls, 3);
        QVERIFY(monotonic);
        QCOMPARE(frames.framesRun(), quint64(3));
    }

    void aGoneContextEndsItsFrames() {
        platform::linux_::QtFrameClock frames;
        auto context = std::make_unique<QObject>();
        int calls = 0;
        frames.requestFrames(context.get(), [&](double) {
            ++calls;
            return true;
        });
        int other = 0;
        // A second animation that ends on its own marks when the first would have had its frames.
        frames.requestFrames(nullptr, [&](double) { return ++other < 2; });
        context.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isRunning(), 5000);
        QCOMPARE(calls, 0);
        QCOMPARE(other, 2);
    }

    void whichButtonsMakeAMove_data() {
        QTest::addColumn<quint32>("buttons");
        QTest::addColumn<bool>("counts");
        QTest::newRow("none") << 0u << true;
        QTest::newRow("left: a drag") << (1u << 1) << true;
        QTest::newRow("right") << (1u << 3) << false;
        QTest::newRow("middle") << (1u << 2) << false;
        QTest::newRow("left and right") << ((1u << 1) | (1u << 3)) << true;
        QTest::newRow("a wheel click is no held button") << (1u << 4) << true;
    }
    void whichButtonsMakeAMove() {
        QFETCH(quint32, buttons);
        QFETCH(bool, counts);
        QCOMPARE(platform::linux_::X11PointerMonitor::countsAsMove(buttons), counts);
    }
};

QTEST_GUILESS_MAIN(tst_FramesAndPointer)
#include "tst_FramesAndPointer.moc"
