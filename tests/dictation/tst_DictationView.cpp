// The Voice tab's view over a dictation controller on fakes: what it draws for each state and what its controls do.
#include "dictation/DictationViewModel.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"
#include "notes/NotesManager.h"

#include "DictationWorld.h"
#include "QuickTestHelpers.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Tab : DictationWorld {
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    QQuickView view;

    // Showing the tab loads the model, with "Preparing offline model…" meanwhile. With `holdModelLoad` the load
    // waits until the test lets it go; without it the tab is made ready before the test goes on.
    explicit Tab(bool holdModelLoad = false) {
        // The gate is set before setSource because loading the view shows the tab, and showing it
        // starts the model load; set afterwards, that load could already run ungated.
        loader.gated = holdModelLoad;
        // The properties are given before setSource, so the root object is made with them; the
        // label "Right Ctrl" then appears in keyCap, hintText, emptyStateHint and
        // accessibilityButton, which later tests compare word for word.
        view.setInitialProperties({{"manager", QVariant::fromValue<QObject*>(dictation.get())},
                                   {"panelState", QVariant::fromValue<QObject*>(&state)},
                                   {"talkKeyLabel", u"Right Ctrl"_s}});
        // The root follows the window's size, and 380 by 420 fixes the space the layout gets; the
        // wrapping and scrolling tests depend on the view being this small.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 420);
        view.setSource(QUrl(u"qrc:/Stowly/DictationView.qml"_s));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the Voice tab's window was not exposed");
        // This only warns, so a test whose model never became ready still goes on and fails on
        // what it reads instead of stopping here.
        if (!holdModelLoad && !QTest::qWaitFor([this] { return dictation->status() == DictationStatus::idle; }))
            qWarning("the model load did not end");
    }
    ~Tab() {
        // A load the tab started must not outlive the loader.
        loader.gated = false;
        loader.release(10);
    }
    // Finds an item by its objectName anywhere under the tab's root; the second overload searches
    // only under a given item, such as one history row.
    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }
    QQuickItem* item(QQuickItem* root, const QString& name) const { return findItem(root, name); }
    // Returns false both for an item that is hidden and for one that does not exist, so a check on
    // !shown also passes when the item was never made.
    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    QColor color(const QString& name) const { return item(name)->property("color").value<QColor>(); }
    // The list is made to lay itself out first, so delegates for rows in view exist; itemAtIndex
    // gives null for a row that has not been made.
    QQuickItem* row(int index) const {
        QQuickItem* list = item("historyList");
        QMetaObject::invokeMethod(list, "forceLayout");
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, index));
        return delegate;
    }
    // Maps the item's midpoint into scene coordinates, which for a QQuickView are the window
    // coordinates that the QTest mouse calls take.
    QPoint centre(QQuickItem* target) const {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // Sends a real press and release to the window at the item's centre, so the click goes through
    // QML input handling rather than calling a slot directly.
    void click(QQuickItem* target) { QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre(target)); }
    void click(const QString& name) { click(item(name)); }
    void snap(const QString& name) { snapWindow(view, name); }
};

} // namespace

// Each slot builds its own Tab, so no test sees the window, defaults or history left by another.
class tst_DictationView : public QObject {
    Q_OBJECT

    PrivateHome m_home;

private slots:
    void initTestCase() {
        // m_home is entered once before any test runs; if enter() returns false, the whole run
        // stops here.
        QVERIFY(m_home.enter());
        // The module must be registered before any Tab loads DictationView.qml, or the view's
        // types would not resolve.
        registerStowlyQmlModule();
    }

    void idleWithAnEmptyHistory() {
        // The load is held, so the Preparing state can be read before the test lets it finish.
        Tab t(true);
        QVERIFY(t.view.errors().isEmpty());
        // Showing the tab started the model load; the badge and the status turn when it is done.
        QCOMPARE(t.text("modelBadgeText"), u"Preparing"_s);
        QCOMPARE(t.text("statusText"), u"Preparing offline model\u2026"_s);
        QVERIFY(t.shown("recordSpinner"));
        t.loader.release();
        QTRY_COMPARE(t.text("modelBadgeText"), u"Ready offline"_s);
        // Exactly one load was started by showing the tab.
        QCOMPARE(t.loader.loads.load(), 1);
        QCOMPARE(t.text("statusText"), u"Ready"_s);
        // The idle dot's colour is compared exactly, from floating-point RGB.
        QCOMPARE(t.color("statusDot"), QColor::fromRgbF(0.36f, 0.58f, 0.98f));
        QCOMPARE(t.text("subtitle"), u"Smart dictation, processed on this computer"_s);
        QCOMPARE(t.text("keyCap"), u"Right Ctrl"_s);
        QVERIFY(t.shown("holdToTalkHint"));
        QVERIFY(t.shown("recordWaveform"));
        // The meter stays inactive while no capture is running.
        QVERIFY(!t.item("levelMeter")->property("active").toBool());
        QCOMPARE(t.text("hintText"), u"Releases directly into the app you were using"_s);
        QVERIFY(!t.shown("accessibilityButton"));
        // With no items, the empty state shows, and the list, the count badge and the clear button
        // stay hidden.
        QVERIFY(t.shown("emptyState"));
        QCOMPARE(t.text("emptyStateHint"), u"Hold Right Ctrl, speak, then release"_s);
        QVERIFY(!t.shown("historyList"));
        QVERIFY(!t.shown("historyCount"));
        QVERIFY(!t.shown("clearButton"));
        t.snap(u"voice-idle"_s);
    }

    void recordingShowsTheStopSquareAndTheMeter() {
        Tab t;
        // The click on the button alone moves the controller from idle to recording.
        t.click("recordButton");
        QVERIFY(t.dictation->status() == DictationStatus::recording);
        QCOMPARE(t.text("statusText"), u"Listening\u2026"_s);
        QVERIFY(t.shown("stopSquare"));
        QVERIFY(!t.shown("recordWaveform"));
        QVERIFY(!t.shown("holdToTalkHint"));
        QCOMPARE(t.text("hintText"), u"Release Right Ctrl to transcribe and paste"_s);
        // The bars are looked up under the item that levelMeter's "item" property holds, not under
        // levelMeter itself.
        QQuickItem* meter = qvariant_cast<QQuickItem*>(t.item("levelMeter")->property("item"));
        QVERIFY(meter);
        // A loud input lights more than the two bars that are always red.
        t.capture.deliver(3, 0.9);
        // The level reaches the controller asynchronously, so this polls until it passes 0.5
        // instead of reading it once.
        QTRY_VERIFY(t.dictation->audioLevel() > 0.5f);
        int lit = 0;
        // The bars are named meterBar0 to meterBar17; more than 9 lit means more than half of the
        // 18.
        for (int bar = 0; bar < 18; ++bar)
            lit += t.item(meter, u"meterBar%1"_s.arg(bar))->property("lit").toBool();
        QVERIFY2(lit > 9, qPrintable(QString::number(lit)));
        t.snap(u"voice-recording"_s);

        // A second click on the same button stops the recording; advancing the clock by zero lets
        // the finishing sequence, which starts on the next turn, begin.
        t.click("recordButton");
        t.clock.advance(0);
        QVERIFY(t.dictation->status() != DictationStatus::recording);
        QVERIFY(!t.item("levelMeter")->property("active").toBool());
    }

    void busyShowsTheSpinnerAndTakesNoClick() {
        Tab t;
        // The permission request stays unanswered, so the controller remains busy waiting for it.
        t.permissions.answerAtOnce = false;
        t.dictation->beginDictation();
        QCOMPARE(t.text("statusText"), u"Waiting for microphone permission"_s);
        QVERIFY(t.shown("recordSpinner"));
        QVERIFY(t.item("recordButton")->property("busy").toBool());
        t.snap(u"voice-busy"_s);
        // The click on the busy button sends no second request: there is still one request, and it
        // is still pending.
        t.click("recordButton");
        QCOMPARE(t.permissions.requests, 1);
        QCOMPARE(t.permissions.pendingCount(), 1);
    }

    void anErrorShowsItsMessageBesideARedDot() {
        Tab t;
        // A denied permission drives the click into the error status.
        t.permissions.granted = false;
        t.click("recordButton");
        QCOMPARE(t.dictation->status(), DictationStatus::error);
        QCOMPARE(t.text("statusText"), t.dictation->errorMessage());
        QVERIFY(!t.text("statusText").isEmpty());
        // Only the red channel is checked, to tell the error dot apart from the blue idle dot.
        QCOMPARE(t.color("statusDot").red(), 255);
        QVERIFY(t.shown("recordWaveform"));
        QVERIFY(!t.item("recordButton")->property("busy").toBool());
        t.snap(u"voice-error"_s);
        // Once permission is granted, a click in the error status starts recording again.
        t.permissions.granted = true;
        t.click("recordButton");
        QCOMPARE(t.dictation->status(), DictationStatus::recording);
    }

    // A message longer than the status line wraps inside the record card: read whole, never cut off, nothing
    // drawn over it.
    void aLongMessageIsShownWhole_data() {
        // Both rows deny permission; the soundServer column chooses whether the sound server is
        // reachable, giving each row a different message.
        QTest::addColumn<bool>("soundServer");
        QTest::newRow("no microphone") << true;
        QTest::newRow("no sound server") << false;
    }
    void aLongMessageIsShownWhole() {
        QFETCH(bool, soundServer);
        Tab t;
        t.permissions.granted = false;
        t.permissions.soundServerReachable = soundServer;
        t.click("recordButton");
        QCOMPARE(t.dictation->status(), DictationStatus::error);
        QQuickItem* status = t.item("statusText");
        QCOMPARE(status->property("text").toString(), t.dictation->errorMessage());
        // Not truncated and more than one line together show that the text wraps instead of being
        // elided.
        QVERIFY(!status->property("truncated").toBool());
        QVERIFY(status->property("lineCount").toInt() > 1);
        // Both rectangles are mapped into the scene, so the containment check compares them in one
        // coordinate system.
        const QRectF text = status->mapRectToScene(status->boundingRect());
        QQuickItem* card = t.item("recordCard");
        const QRectF cardRect = card->mapRectToScene(card->boundingRect());
        QVERIFY(cardRect.contains(text));
        QQuickItem* header = t.item("historyHeader");
        // The history header starts at or below the card's bottom, so the grown card pushes it
        // down rather than drawing over it.
        QVERIFY(header->mapToScene(QPointF(0, 0)).y() >= cardRect.bottom());
        t.snap(soundServer ? u"voice-error-no-microphone"_s : u"voice-error-no-server"_s);
    }

    void untrustedWithAutoPasteAsksForAccessibility() {
        Tab t;
        t.trust.trusted = false;
        // A change of trust alone does not redraw the tab; the next change of what it shows does.
        QVERIFY(!t.shown("accessibilityButton"));
        // Turning smart voice off serves only as the change that makes the tab redraw and read the
        // new trust.
        t.dictation->setSmartVoiceEnabled(false);
        QCOMPARE(t.text("subtitle"), u"Private dictation, processed on this computer"_s);
        QVERIFY(t.shown("accessibilityButton"));
        // While the Accessibility button shows, the hint line is hidden in its place.
        QVERIFY(!t.shown("hintText"));
        QCOMPARE(t.text("accessibilityButton"), u"Enable Accessibility for global Right Ctrl"_s);
        t.click("accessibilityButton");
        QCOMPARE(t.trust.prompts, 1);

        // With auto-paste off, the button goes away even though trust is still false, and the hint
        // switches to the clipboard text.
        t.dictation->setAutoPaste(false);
        QVERIFY(!t.shown("accessibilityButton"));
        QCOMPARE(t.text("hintText"), u"Finished voice notes are copied to your clipboard"_s);
    }

    void optionsMenuBindsTheSwitchesAndOffersAccessibilityWhenUntrusted() {
        Tab t;
        t.trust.trusted = false;
        t.click("optionsButton");
        // The menu's entries live in the window's overlay, not under the tab's root.
        QQuickItem* smartVoice = findItem(t.view.contentItem(), u"smartVoiceEntry"_s);
        QVERIFY(smartVoice);
        // The menu opens asynchronously, so this polls until the entry is visible.
        QTRY_VERIFY(smartVoice->isVisible());
        QVERIFY(smartVoice->property("checked").toBool());
        QVERIFY(findItem(t.view.contentItem(), u"menuAccessibilityEntry"_s)->isVisible());
        t.snap(u"voice-options"_s);
        t.click(smartVoice);
        QVERIFY(!t.dictation->smartVoiceEnabled());
        // Clicking the entry turns smart voice off and stores the choice in the defaults under
        // smartVoiceKey at once.
        QCOMPARE(t.defaults.value(DictationManager::smartVoiceKey).toBool(), false);
        QCOMPARE(t.text("subtitle"), u"Private dictation, processed on this computer"_s);

        // Trusted by the next opening: the entry is gone.
        t.trust.trusted = true;
        // This waits for the menu to close after the earlier click, so the next opening reads
        // trust afresh.
        QTRY_VERIFY(!smartVoice->isVisible());
        t.click("optionsButton");
        QQuickItem* autoPaste = findItem(t.view.contentItem(), u"autoPasteEntry"_s);
        QTRY_VERIFY(autoPaste->isVisible());
        QVERIFY(!findItem(t.view.contentItem(), u"menuAccessibilityEntry"_s)->isVisible());
        // The smart voice entry stays unchecked, keeping the choice made at the first opening.
        QVERIFY(!findItem(t.view.contentItem(), u"smartVoiceEntry"_s)->property("checked").toBool());
        t.click(autoPaste);
        QVERIFY(!t.dictation->autoPaste());
        QCOMPARE(t.text("hintText"), u"Finished voice notes are copied to your clipboard"_s);
    }

    void historyRowsCopyRemoveAndClear() {
        Tab t;
        // The text's double space and newline count as one break each, so it shows as "3 words";
        // 125 seconds shows as "2m 5s".
        t.dictation->addHistoryItem(u"older  words\nhere"_s, 125);
        // Three minutes pass between the two items, so the older one reads "3 min ago" and the
        // newest 0.4-second item shows as "1s".
        t.clock.advance(3 * 60);
        t.dictation->addHistoryItem(u"newest"_s, 0.4);
        QVERIFY(t.shown("historyList"));
        QVERIFY(!t.shown("emptyState"));
        QVERIFY(t.shown("historyCount"));
        // The count badge's number is in its first child item.
        QCOMPARE(t.item("historyCount")->childItems().first()->property("text").toString(), u"2"_s);

        // Rows are ordered newest first, so row 0 holds "newest".
        QQuickItem* newest = t.row(0);
        QQuickItem* older = t.row(1);
        QVERIFY(newest && older);
        QCOMPARE(t.item(newest, "rowText")->property("text").toString(), u"newest"_s);
        QCOMPARE(t.item(newest, "rowDuration")->property("text").toString(), u"1s"_s);
        QCOMPARE(t.item(newest, "rowWords")->property("text").toString(), u"1 word"_s);
        QCOMPARE(t.item(older, "rowAge")->property("text").toString(), u"3 min ago"_s);
        QCOMPARE(t.item(older, "rowDuration")->property("text").toString(), u"2m 5s"_s);
        QCOMPARE(t.item(older, "rowWords")->property("text").toString(), u"3 words"_s);

        // Buttons show only under the pointer.
        QVERIFY(!t.item(older, "rowButtons")->isVisible());
        QTest::mouseMove(&t.view, t.centre(older));
        QTRY_VERIFY(t.item(older, "rowButtons")->isVisible());
        QVERIFY(!t.item(newest, "rowButtons")->isVisible());
        t.snap(u"voice-history"_s);

        // A click on the row outside its buttons copies it.
        const QPointF left = older->mapToScene(QPointF(4, older->height() / 2));
        QTest::mouseClick(&t.view, Qt::LeftButton, Qt::NoModifier, left.toPoint());
        QCOMPARE(t.pasteboard.stringForType(), u"older  words\nhere"_s);
        QVERIFY(t.state.copyFlashVisible());
        QCOMPARE(t.text("statusText"), u"Copied"_s);
        // Times are those of the last redraw (here "Copied" turning back to "Ready" a second later): the next
        // change of the tab counts them anew.
        t.clock.advance(2 * 60);
        QCOMPARE(t.text("statusText"), u"Ready"_s);
        QCOMPARE(t.item(older, "rowAge")->property("text").toString(), u"3 min ago"_s);
        t.dictation->setSmartVoiceEnabled(false);
        QCOMPARE(t.item(older, "rowAge")->property("text").toString(), u"5 min ago"_s);

        // The pointer is already over the older row from the copy click, so its remove button is
        // visible and can be clicked.
        t.click(t.item(older, "removeButton"));
        QCOMPARE(t.dictation->itemCount(), 1);
        QCOMPARE(t.dictation->items().first().text, u"newest"_s);

        t.click("clearButton");
        QCOMPARE(t.dictation->itemCount(), 0);
        QVERIFY(t.shown("emptyState"));
        QVERIFY(!t.shown("historyList"));
        // After clearing, the stored history is an empty JSON array, not a missing key.
        QCOMPARE(t.defaults.dataValue(DictationManager::historyKey).trimmed(), "[]"_ba);
    }

    void aFullHistoryScrolls() {
        Tab t;
        // 100 items are added, with durations of 2 to 101 seconds.
        for (int i = 0; i < 100; ++i)
            t.dictation->addHistoryItem(u"Dictation number %1, a few words long."_s.arg(i + 1), 2 + i);
        QCOMPARE(t.item("historyCount")->childItems().first()->property("text").toString(), u"100"_s);
        QQuickItem* list = t.item("historyList");
        QMetaObject::invokeMethod(list, "forceLayout");
        // The content must be taller than the list for the list to scroll; the message shows both
        // heights.
        QVERIFY2(list->property("contentHeight").toDouble() > list->height(),
                 qPrintable(u"%1 in %2"_s.arg(list->property("contentHeight").toDouble()).arg(list->height())));
        // Rows are made as they come into view, not all at once.
        int made = 0;
        // Counts the rows that currently have a delegate; under 30 of 100 shows that rows are made
        // lazily.
        for (int i = 0; i < 100; ++i) {
            QQuickItem* delegate = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, i));
            made += delegate != nullptr;
        }
        QVERIFY2(made < 30, qPrintable(QString::number(made)));
        t.snap(u"voice-full-history"_s);
    }
};

// QTEST_MAIN makes a GUI application object, which the QQuickView windows need.
QTEST_MAIN(tst_DictationView)
#include "tst_DictationView.moc"
