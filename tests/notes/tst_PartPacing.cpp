// The pace of a long text going into the editor: a part a turn of the event loop, none while held for a frame.
#include "notes/PartPacing.h"

#include <QQuickWindow>
#include <QTest>

class tst_PartPacing : public QObject {
    Q_OBJECT
private slots:
    void partsGoInATurnEachUntilNoneIsLeft() {
        int left = 5;
        QList<qsizetype> sizes;
        PartPacing pacing(
            [&](qsizetype units) {
                sizes.append(units);
                return --left > 0;
            },
            100, 50, 1000);
        pacing.start();
        // Not in the caller's turn.
        QVERIFY(sizes.isEmpty());
        QTRY_COMPARE(sizes.size(), 5);
        QVERIFY(!pacing.running());
        QCOMPARE(sizes.first(), 100);
        for (const qsizetype units : sizes)
            QVERIFY(units >= 50 && units <= 1000);
        QTest::qWait(20);
        QCOMPARE(sizes.size(), 5);
    }

    // A window that draws no frame (never shown) holds the parts back a few frames' time only; stopped, no part
    // goes in, also from a hold.
    void aHoldWaitsForAFrameAndAStopEndsTheParts() {
        QQuickWindow window;
        int written = 0;
        PartPacing pacing(
            [&](qsizetype) {
                ++written;
                return true;
            },
            10, 10, 10);
        pacing.start();
        pacing.holdForFrame(&window);
        QCoreApplication::processEvents();
        QCOMPARE(written, 0);
        QTRY_VERIFY(written > 0);
        pacing.holdForFrame(&window);
        pacing.stop();
        const int stopped = written;
        QTest::qWait(150);
        QCOMPARE(written, stopped);
        QVERIFY(!pacing.running());
    }
};

QTEST_MAIN(tst_PartPacing)
#include "tst_PartPacing.moc"
