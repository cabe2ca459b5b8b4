// The real clock on the event loop: work runs when due and never after its handle or context is gone. Each check
// that something did not run waits for a later marker instead of a fixed time.
#include "platform/linux/QtClock.h"

#include <QTest>

#include <memory>

class tst_QtClock : public QObject {
    Q_OBJECT

    platform::linux_::QtClock m_clock;

    // Runs the event loop until work scheduled now, `seconds` from now, has run.
    void runPast(double seconds) {
        bool marker = false;
        m_clock.after(seconds, nullptr, [&] { marker = true; });
        QTRY_VERIFY_WITH_TIMEOUT(marker, 5000);
    }

private slots:
    void oneShotRunsOnceAndEnds() {
        int runs = 0;
        auto timer = m_clock.schedule(0.001, false, nullptr, [&] { ++runs; });
        QVERIFY(timer->isValid());
        runPast(0.03);
        QCOMPARE(runs, 1);
        QVERIFY(!timer->isValid());
    }

    // The panel's frame timer ends itself from its own tick.
    void repeatingTimerReleasedInsideItsOwnWork() {
        int runs = 0;
        std::unique_ptr<platform::Timer> timer;
        timer = m_clock.schedule(0.001, true, nullptr, [&] {
            ++runs;
            timer->invalidate();
            timer.reset();
        });
        runPast(0.05);
        QCOMPARE(runs, 1);
        QVERIFY(!timer);
    }

    void releasedOrInvalidatedBeforeItFallsDue_data() {
        QTest::addColumn<bool>("release");
        QTest::newRow("handle released") << true;
        QTest::newRow("invalidated") << false;
    }

    void releasedOrInvalidatedBeforeItFallsDue() {
        QFETCH(bool, release);
        int runs = 0;
        auto timer = m_clock.schedule(0.001, true, nullptr, [&] { ++runs; });
        if (release)
            timer.reset();
        else
            timer->invalidate();
        runPast(0.03);
        QCOMPARE(runs, 0);
        if (timer)
            QVERIFY(!timer->isValid());
    }

    void workOfADestroyedContextIsSkipped() {
        int runs = 0;
        auto context = std::make_unique<QObject>();
        auto timer = m_clock.schedule(0.001, true, context.get(), [&] { ++runs; });
        m_clock.after(0.001, context.get(), [&] { ++runs; });
        context.reset();
        runPast(0.03);
        QCOMPARE(runs, 0);
        QVERIFY(!timer->isValid());
    }
};

QTEST_GUILESS_MAIN(tst_QtClock)
#include "tst_QtClock.moc"
