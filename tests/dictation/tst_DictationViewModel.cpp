// The Voice tab's view-model over a dictation controller on fakes: the record button's action in each status, the
// Accessibility entries by trust, and the history actions.
#include "dictation/DictationViewModel.h"

#include "base/PanelState.h"
#include "notes/NotesManager.h"

#include "DictationWorld.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Element = DictationPresentation::AccessibilityElement;

namespace {

// The same fakes as the view test, but with no window: the view-model is wired to the controller,
// the panel state and the key label through its setters.
struct Tab : DictationWorld {
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    DictationViewModel vm;

    Tab() {
        vm.setManager(dictation.get());
        vm.setPanelState(&state);
        vm.setTalkKeyLabel(u"Right Ctrl"_s);
    }
    // A held model load must not outlive the loader.
    ~Tab() {
        // The gate is opened before release, so a load held by a preparingModel case can run to
        // its end.
        loader.gated = false;
        loader.release(10);
    }
};

// How a test brings the controller to a status before the click.
enum class Reach { idle, requestingMicrophone, recording, preparingModel, copied, error };

// Drives the controller through its public calls only; each case ends in the status of the same
// name, which the test checks before its click.
void reach(Tab& t, Reach status) {
    switch (status) {
    case Reach::idle:
        break;
    case Reach::requestingMicrophone:
        // The permission request stays unanswered, leaving the controller waiting for the
        // microphone.
        t.permissions.answerAtOnce = false;
        t.dictation->beginDictation();
        break;
    case Reach::recording:
        t.dictation->beginDictation();
        break;
    case Reach::preparingModel:
        // The model load waits until the test lets it go, so the finish waits for the model.
        t.loader.gated = true;
        // Records, delivers audio and ends, then advances the clock by zero so the finishing
        // sequence starts and stops at the held model load.
        t.dictation->beginDictation();
        t.capture.deliver(4);
        t.dictation->endDictation();
        t.clock.advance(0);
        break;
    case Reach::copied:
        t.dictation->addHistoryItem(u"hello"_s, 1);
        t.dictation->copyItem(t.dictation->items().first());
        break;
    case Reach::error:
        // Permission is denied for this one attempt and granted again, so the test's later click
        // makes a second request, which succeeds.
        t.permissions.granted = false;
        t.dictation->beginDictation();
        t.permissions.granted = true;
        break;
    }
}

} // namespace

class tst_DictationViewModel : public QObject {
    Q_OBJECT

    PrivateHome m_home;

private slots:
    void initTestCase() { QVERIFY(m_home.enter()); }

    void recordButtonActsByStatus_data() {
        QTest::addColumn<Reach>("before");
        QTest::addColumn<DictationStatus::Kind>("status");
        // requestsAfterClick counts all permission requests, including the one reach made;
        // capturing tells whether capture is running after the click.
        QTest::addColumn<int>("requestsAfterClick");
        QTest::addColumn<bool>("capturing");
        QTest::newRow("idle begins") << Reach::idle << DictationStatus::idle << 1 << true;
        QTest::newRow("copied begins") << Reach::copied << DictationStatus::copied << 1 << true;
        QTest::newRow("error begins anew") << Reach::error << DictationStatus::error << 2 << true;
        // In the recording status the click ends the capture instead of starting one.
        QTest::newRow("recording ends") << Reach::recording << DictationStatus::recording << 1 << false;
        QTest::newRow("asking for the microphone ignores it")
            << Reach::requestingMicrophone << DictationStatus::requestingMicrophone << 1 << false;
        QTest::newRow("preparing the model ignores it")
            << Reach::preparingModel << DictationStatus::preparingModel << 1 << false;
    }
    void recordButtonActsByStatus() {
        QFETCH(Reach, before);
        QFETCH(DictationStatus::Kind, status);
        QFETCH(int, requestsAfterClick);
        QFETCH(bool, capturing);
        Tab t;
        reach(t, before);
        QCOMPARE(t.dictation->status(), status);
        t.vm.toggleRecording();
        // The finishing sequence starts on the next turn.
        t.clock.advance(0);
        QCOMPARE(t.permissions.requests, requestsAfterClick);
        QCOMPARE(t.capture.isRunning(), capturing);
        // A click while busy leaves the status as it was.
        if (DictationPresentation::isBusy(status))
            QCOMPARE(t.dictation->status(), status);
    }

    void propertiesFollowTheController() {
        Tab t;
        // The spy records each stateChanged signal; three changes below must emit at least three
        // of them.
        QSignalSpy changed(&t.vm, &DictationViewModel::stateChanged);
        QCOMPARE(t.vm.statusText(), u"Ready"_s);
        QCOMPARE(t.vm.hintText(), u"Releases directly into the app you were using"_s);
        QVERIFY(!t.vm.showsHistory());

        t.dictation->setSmartVoiceEnabled(false);
        QCOMPARE(t.vm.subtitle(), u"Private dictation, processed on this computer"_s);
        // The smart voice setting is written to the defaults at once.
        QVERIFY(t.defaults.contains(DictationManager::smartVoiceKey));
        QCOMPARE(t.defaults.value(DictationManager::smartVoiceKey).toBool(), false);

        t.dictation->beginDictation();
        QVERIFY(t.vm.isRecording());
        QCOMPARE(t.vm.statusText(), u"Listening\u2026"_s);
        QCOMPARE(t.vm.hintText(), u"Release Right Ctrl to transcribe and paste"_s);

        t.dictation->addHistoryItem(u"one"_s, 1);
        QVERIFY(t.vm.showsHistory());
        QCOMPARE(t.vm.historyCount(), 1);
        QVERIFY(changed.count() >= 3);
    }

    void accessibilityEntriesReadTheTrustEachTime_data() {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<Element>("element");
        QTest::addColumn<bool>("menuEntry");
        QTest::newRow("trusted") << true << true << Element::Hint << false;
        QTest::newRow("untrusted, auto-paste on") << false << true << Element::EnableButton << true;
        QTest::newRow("untrusted, auto-paste off") << false << false << Element::Hint << true;
    }
    void accessibilityEntriesReadTheTrustEachTime() {
        QFETCH(bool, trusted);
        QFETCH(bool, autoPaste);
        QFETCH(Element, element);
        QFETCH(bool, menuEntry);
        Tab t;
        // Trust is changed after setup with no signal, so the expected values prove the view-model
        // reads trust on each query.
        t.dictation->setAutoPaste(autoPaste);
        t.trust.trusted = trusted;
        QCOMPARE(t.vm.accessibilityElement(), element);
        QCOMPARE(t.vm.menuOffersAccessibility(), menuEntry);
        if (!autoPaste)
            QCOMPARE(t.vm.hintText(), u"Finished voice notes are copied to your clipboard"_s);
        // requestAccessibility prompts once in every row, even when the fake is already trusted.
        t.vm.requestAccessibility();
        QCOMPARE(t.trust.prompts, 1);
    }

    void copyShowsTheToastAndCopiedStatus() {
        Tab t;
        t.dictation->addHistoryItem(u"first words"_s, 3);
        // The id comes from the model's IdRole for row 0, the same value the view passes to its
        // row actions.
        const QString id = t.dictation->historyModel()
                               ->data(t.dictation->historyModel()->index(0), DictationHistoryModel::IdRole)
                               .toString();
        t.vm.copyAction(id);
        QCOMPARE(t.pasteboard.stringForType(), u"first words"_s);
        QVERIFY(t.state.copyFlashVisible());
        QCOMPARE(t.vm.statusText(), u"Copied"_s);
        QCOMPARE(t.vm.statusTint(), DictationPresentation::Tint::Green);
        // One second on the clock turns "Copied" back to "Ready".
        t.clock.advance(1.0);
        QCOMPARE(t.vm.statusText(), u"Ready"_s);
    }

    void removeAndClearRewriteTheStoredHistory() {
        Tab t;
        t.dictation->addHistoryItem(u"one"_s, 1);
        t.dictation->addHistoryItem(u"two"_s, 1);
        // Row 0 is the newest item, "two", so "one" is what remains after the removal.
        const QString newest = t.dictation->historyModel()
                                   ->data(t.dictation->historyModel()->index(0), DictationHistoryModel::IdRole)
                                   .toString();
        t.vm.removeAction(newest);
        QCOMPARE(t.vm.historyCount(), 1);
        QCOMPARE(t.dictation->items().first().text, u"one"_s);
        t.vm.clearHistory();
        QVERIFY(!t.vm.showsHistory());
        QCOMPARE(t.defaults.dataValue(DictationManager::historyKey).trimmed(), "[]"_ba);
    }

    void showingTheTabStartsTheModelLoadOnce() {
        Tab t;
        QVERIFY(!t.vm.isModelReady());
        QCOMPARE(t.vm.modelBadgeText(), u"Preparing"_s);
        // A second appear() starts no second load; the count of loads stays at one.
        t.vm.appear();
        t.vm.appear();
        QTRY_VERIFY(t.vm.isModelReady());
        QCOMPARE(t.loader.loads.load(), 1);
        QCOMPARE(t.vm.modelBadgeText(), u"Ready offline"_s);
    }

    void redrawnAtTheClocksNow() {
        Tab t;
        QCOMPARE(t.vm.drawnAt(), t.clock.now());
        // Advancing the clock moves drawnAt to the new time with no other change needed.
        t.clock.advance(5 * 60);
        QCOMPARE(t.vm.drawnAt(), t.clock.now());
    }
};

// No window is made here, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(tst_DictationViewModel)
#include "tst_DictationViewModel.moc"
