/*
 * Covers the tabs' raw names and order, the copy toast's timing and the one-shot requested tab.
 * Each test uses a FakeClock, so times are set exactly instead of waited for.
 */
#include "base/PanelState.h"

#include "FakeClock.h"
#include "PanelWorld.h"
#include "base/StowlyTab.h"

#include <QSignalSpy>
#include <QTest>

class tst_PanelState : public QObject {
    Q_OBJECT
private slots:
    void tabRawValues_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("tab"); // -1: no tab
        // Raw values are exact short names. Matching is case-sensitive and untrimmed, so lower
        // case, the enum's own name, padding and empty text give no tab.
        QTest::newRow("Clip") << "Clip" << int(StowlyTab::clipboard);
        QTest::newRow("Shelf") << "Shelf" << int(StowlyTab::shelf);
        QTest::newRow("Note") << "Note" << int(StowlyTab::notes);
        QTest::newRow("Voice") << "Voice" << int(StowlyTab::dictation);
        QTest::newRow("Shots") << "Shots" << int(StowlyTab::screenshots);
        QTest::newRow("lower case") << "voice" << -1;
        QTest::newRow("case name") << "clipboard" << -1;
        QTest::newRow("padded") << " Clip" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void tabRawValues() {
        QFETCH(QString, raw);
        QFETCH(int, tab);
        const auto parsed = StowlyTab::fromRawValue(raw);
        // The round trip is checked too: rawValue of a parsed tab gives back the text that was
        // parsed.
        QCOMPARE(parsed ? int(*parsed) : -1, tab);
        if (parsed)
            QCOMPARE(StowlyTab::rawValue(*parsed), raw);
    }

    void tabsAreInTabBarOrder() {
        QCOMPARE(StowlyTab::allCases(), (QList<StowlyTab::Tab>{StowlyTab::clipboard, StowlyTab::shelf, StowlyTab::notes,
                                                               StowlyTab::dictation, StowlyTab::screenshots}));
    }

    // Each row: flashCopy calls at the given times, then the toast's visibility sampled at the given times.
    void flashCopyTimeline_data() {
        QTest::addColumn<QList<double>>("calls");
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<QList<bool>>("visible");
        // One call shows the toast for 0.8 s: it is visible at 0.79 and gone at 0.81.
        QTest::newRow("one call") << QList<double>{0} << QList<double>{0, 0.79, 0.81, 2}
                                  << QList<bool>{true, true, false, false};
        // A second call while visible does not extend the toast, and its own hide finds it already hidden.
        QTest::newRow("second call at 0.5 s") << QList<double>{0, 0.5} << QList<double>{0.6, 0.79, 0.81, 1.29, 1.31}
                                              << QList<bool>{true, true, false, false, false};
        // A call after the first hide has run starts a fresh 0.8 s from 0.9. The toast is hidden
        // at 0.85, visible at 1.69 and gone at 1.71.
        QTest::newRow("second call at 0.9 s")
            << QList<double>{0, 0.9} << QList<double>{0.85, 0.9, 1.69, 1.71} << QList<bool>{false, true, true, false};
        // The first hide has run; the second call's hide, still pending, cuts the third call's toast short.
        QTest::newRow("third call between two hides")
            << QList<double>{0, 0.5, 0.85} << QList<double>{0.81, 0.85, 1.29, 1.31, 1.66}
            << QList<bool>{false, true, true, false, false};
    }

    void flashCopyTimeline() {
        QFETCH(QList<double>, calls);
        QFETCH(QList<double>, samples);
        QFETCH(QList<bool>, visible);
        FakeClock clock;
        PanelWorld world(clock);
        PanelState& state = world.state;
        // Merge calls and samples on one time line; at equal times the call comes first.
        QList<std::pair<double, int>> events; // index >= 0: sample, -1: call
        for (double t : calls)
            events.append({t, -1});
        for (int i = 0; i < samples.size(); ++i)
            events.append({samples[i], i});
        // stable_sort keeps insertion order among equal times. Calls were appended before samples,
        // so a sample taken at a call's time already sees that call.
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<bool> seen(samples.size());
        for (const auto& [t, index] : events) {
            // Advancing by the difference from the clock's current time lets rows give absolute
            // times; the sort guarantees the step is never negative.
            clock.advance(t - clock.elapsed());
            if (index < 0)
                state.flashCopy();
            else
                seen[index] = state.copyFlashVisible();
        }
        QCOMPARE(seen, visible);
    }

    // takeRequestedTab reads and clears the request. Taking with nothing requested emits nothing,
    // and the property reads -1 once taken. The set and the clearing take each emit once, two
    // changes in all.
    void requestedTabIsTakenOnce() {
        FakeClock clock;
        PanelWorld world(clock);
        PanelState& state = world.state;
        QSignalSpy changed(&state, &PanelState::requestedTabChanged);
        QCOMPARE(state.takeRequestedTab(), std::nullopt);
        QCOMPARE(changed.count(), 0);
        state.setRequestedTab(StowlyTab::shelf);
        QCOMPARE(state.property("requestedTab").toInt(), int(StowlyTab::shelf));
        QCOMPARE(state.takeRequestedTab(), std::optional(StowlyTab::shelf));
        QCOMPARE(state.takeRequestedTab(), std::nullopt);
        QCOMPARE(state.property("requestedTab").toInt(), -1);
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_PanelState)
#include "tst_PanelState.moc"
