/*
 * Each row replays a sequence of enter and leave reports through setHoveredId, then checks the
 * final hovered id and how many times hoveredIdChanged fired.
 */
#include "base/HoverTracker.h"

#include <QSignalSpy>
#include <QTest>

// Entered (true) or left (false), and the element's id.
using HoverSteps = QList<QPair<bool, QString>>;

class tst_HoverTracker : public QObject {
    Q_OBJECT
private slots:
    // Each step: the pointer entered or left an element; the mark that results and how many times it changed.
    void followsThePointer_data() {
        QTest::addColumn<HoverSteps>("steps");
        QTest::addColumn<QString>("hovered");
        QTest::addColumn<int>("changes");
        QTest::newRow("enter") << HoverSteps{{true, "A"}} << "A" << 1;
        QTest::newRow("enter and leave") << HoverSteps{{true, "A"}, {false, "A"}} << "" << 2;
        // The next element's enter can arrive before the previous one's leave. The late leave of A
        // must not clear B, so there are only two changes.
        QTest::newRow("straight to the next, told first")
            << HoverSteps{{true, "A"}, {true, "B"}, {false, "A"}} << "B" << 2;
        QTest::newRow("through the gap") << HoverSteps{{true, "A"}, {false, "A"}, {true, "B"}, {false, "B"}} << "" << 4;
        // A leave for an id that is not hovered changes nothing and emits nothing.
        QTest::newRow("a leave of what was never entered") << HoverSteps{{false, "A"}} << "" << 0;
        // Entering the id that is already hovered does not emit a second change.
        QTest::newRow("entered again") << HoverSteps{{true, "A"}, {true, "A"}} << "A" << 1;
    }
    void followsThePointer() {
        QFETCH(HoverSteps, steps);
        QFETCH(QString, hovered);
        QFETCH(int, changes);
        HoverTracker tracker;
        QSignalSpy changed(&tracker, &HoverTracker::hoveredIdChanged);
        for (const auto& [entered, id] : steps)
            tracker.setHoveredId(entered, id);
        QCOMPARE(tracker.hoveredId(), hovered);
        QCOMPARE(changed.count(), changes);
    }
};

QTEST_GUILESS_MAIN(tst_HoverTracker)
#include "tst_HoverTracker.moc"
