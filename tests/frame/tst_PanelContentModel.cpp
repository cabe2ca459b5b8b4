/*
 * Tests PanelContentModel, the model behind the panel's tab bar and tab view, on a PanelWorld
 * whose state and notification centre it reads, with a fake clock timing the copy flash. The tests
 * check the fixed list of five tabs and the three ways a tab is switched: selectTab, posted
 * notifications, and a tab requested in PanelState that appear() takes. They also check the
 * screenshotsViewAppeared and copyFlashVisibleChanged signals. Finally they check that the Voice
 * tab's dictation controller is made lazily and asked to load its model each time the tab is
 * shown.
 */
#include "frame/PanelContentModel.h"

#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "base/Symbols.h"

#include "DictationWorld.h"
#include "FakeClock.h"
#include "PanelWorld.h"

#include <QSignalSpy>
#include <QTest>

class tst_PanelContentModel : public QObject {
    Q_OBJECT

    struct Fixture {
        FakeClock clock;
        PanelWorld world{clock};
        PanelState& state = world.state;
        PanelContentModel model{state, world.center, world.tabs()};
    };

    // Entered once in initTestCase for all tests; if the enter fails, the whole run fails.
    PrivateHome m_home;

private slots:
    void initTestCase() { QVERIFY(m_home.enter()); }

    void tabBarListsTheFiveTabsInOrder() {
        QStringList titles, icons;
        // tabs() is static, so the list is checked without any model. Each entry's "tab" number
        // must equal its position in the list.
        for (const QVariant& entry : PanelContentModel::tabs()) {
            const QVariantMap tab = entry.toMap();
            QCOMPARE(tab.value("tab").toInt(), titles.size());
            titles.append(tab.value("title").toString());
            icons.append(tab.value("icon").toString());
        }
        QCOMPARE(titles, (QStringList{"Clip", "Shelf", "Note", "Voice", "Shots"}));
        QCOMPARE(icons, (QStringList{"doc.on.clipboard", "tray.full", "note.text", "waveform", "camera.viewfinder"}));
        for (const QString& icon : icons)
            QVERIFY2(Symbols::knows(icon), qPrintable(icon));
        // Also checks one symbol that is not among the tab icons.
        QVERIFY(Symbols::knows("checkmark.circle.fill"));
    }

    void startsOnClip() {
        Fixture f;
        QCOMPARE(f.model.activeTab(), StowlyTab::clipboard);
        QCOMPARE(f.model.property("activeTab").toInt(), int(StowlyTab::clipboard));
    }

    // Each row starts on a tab, posts a notification name and expects a resulting tab. Posting for
    // the tab already shown changes nothing and emits no signal, and an unknown name is ignored.
    void notificationsSwitchTabs_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("changes");
        QTest::newRow("drag from Clip") << int(StowlyTab::clipboard) << Notifications::switchToFileShelf
                                        << int(StowlyTab::shelf) << true;
        QTest::newRow("drag while on Shelf")
            << int(StowlyTab::shelf) << Notifications::switchToFileShelf << int(StowlyTab::shelf) << false;
        QTest::newRow("typing from Shots")
            << int(StowlyTab::screenshots) << Notifications::switchToNotes << int(StowlyTab::notes) << true;
        QTest::newRow("typing while on Note")
            << int(StowlyTab::notes) << Notifications::switchToNotes << int(StowlyTab::notes) << false;
        QTest::newRow("unrelated name") << int(StowlyTab::dictation) << QStringLiteral("switchToShots")
                                        << int(StowlyTab::dictation) << false;
    }

    void notificationsSwitchTabs() {
        QFETCH(int, start);
        QFETCH(QString, notification);
        QFETCH(int, expected);
        QFETCH(bool, changes);
        Fixture f;
        // Selecting the start tab before the spy exists keeps that change out of the count.
        f.model.selectTab(start);
        QSignalSpy changed(&f.model, &PanelContentModel::activeTabChanged);
        f.world.center.post(notification);
        QCOMPARE(int(f.model.activeTab()), expected);
        QCOMPARE(changed.count(), changes ? 1 : 0);
        // A tab change caused by a notification is animated.
        if (changes)
            QVERIFY(f.model.animateTabChange());
    }

    void requestedTabIsTakenWhenThePanelAppears() {
        Fixture f;
        f.state.setRequestedTab(StowlyTab::shelf);
        QCOMPARE(f.model.activeTab(), StowlyTab::clipboard);
        // The requested tab is taken only on appear(), not when it is set. It is taken without
        // animation and the request is cleared.
        f.model.appear();
        QCOMPARE(f.model.activeTab(), StowlyTab::shelf);
        QVERIFY(!f.model.animateTabChange());
        QCOMPARE(f.state.requestedTab(), std::nullopt);

        f.model.selectTab(StowlyTab::dictation);
        QSignalSpy changed(&f.model, &PanelContentModel::activeTabChanged);
        QSignalSpy requestChanged(&f.state, &PanelState::requestedTabChanged);
        // With no request pending, appear() leaves the tab as it is and emits neither
        // activeTabChanged nor requestedTabChanged.
        f.model.appear();
        QCOMPARE(f.model.activeTab(), StowlyTab::dictation);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(requestChanged.count(), 0);
    }

    // screenshotsViewAppeared fires on switching to Shots, on appear() while on Shots, and on an
    // appear() that takes a Shots request. Reselecting Shots does not fire it.
    void shotsViewComingIntoViewIsAnnounced() {
        Fixture f;
        QSignalSpy shown(&f.model, &PanelContentModel::screenshotsViewAppeared);
        f.model.selectTab(StowlyTab::notes);
        f.model.appear();
        QCOMPARE(shown.count(), 0);
        f.model.selectTab(StowlyTab::screenshots);
        QCOMPARE(shown.count(), 1);
        f.model.selectTab(StowlyTab::screenshots); // already there: no new view
        QCOMPARE(shown.count(), 1);
        f.model.appear(); // the panel opens again on Shots
        QCOMPARE(shown.count(), 2);

        f.model.selectTab(StowlyTab::clipboard);
        f.state.setRequestedTab(StowlyTab::screenshots);
        f.model.appear();
        QCOMPARE(shown.count(), 3);
    }

    void copyToastFollowsThePanelState() {
        Fixture f;
        QSignalSpy changed(&f.model, &PanelContentModel::copyFlashVisibleChanged);
        f.state.flashCopy();
        QVERIFY(f.model.copyFlashVisible());
        // 0.8 s of the fake clock ends the flash. One change for showing and one for hiding make
        // the count 2.
        f.clock.advance(0.8);
        QVERIFY(!f.model.copyFlashVisible());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f.model.activeTab(), StowlyTab::clipboard);
    }

    void voiceViewMakesTheDictationControllerWhenFirstShown() {
        FakeClock clock;
        PanelWorld world{clock};
        TabManagers managers = world.tabs();
        // Counts the makings; the controller itself does not matter here.
        int made = 0;
        // Returns no controller; only the number of makings is checked.
        Lazy<DictationManager> lazy([&]() -> DictationManager* {
            ++made;
            return nullptr;
        });
        managers.dictation = &lazy;
        managers.talkKeyLabel = QStringLiteral("Right Ctrl");
        PanelContentModel model{world.state, world.center, managers};
        // Building the model alone does not make the controller.
        QCOMPARE(made, 0);
        model.selectTab(StowlyTab::dictation);
        // Asking for the Voice view's properties is what makes the controller, exactly once.
        const QVariantMap properties = model.activeViewProperties();
        QCOMPARE(made, 1);
        QCOMPARE(properties.value("talkKeyLabel").toString(), QStringLiteral("Right Ctrl"));
        QCOMPARE(properties.value("panelState").value<QObject*>(), &world.state);
        QVERIFY(properties.contains("manager"));
    }

    void everyShowingOfTheVoiceTabAsksForTheModel() {
        DictationWorld dictation;
        // The load is made to fail, so the model is still unloaded after the first try.
        dictation.loader.setError(QStringLiteral("no model"));
        FakeClock clock;
        PanelWorld world{clock};
        TabManagers managers = world.tabs();
        Lazy<DictationManager> lazy([&] { return dictation.dictation.get(); });
        managers.dictation = &lazy;
        PanelContentModel model{world.state, world.center, managers};
        model.selectTab(StowlyTab::dictation);
        // Loading runs asynchronously, so QTRY_ waits for the count and for loading to end before
        // appear().
        QTRY_COMPARE(dictation.loader.loads.load(), 1);
        QTRY_VERIFY(!dictation.model.isLoading());
        // The panel opens again on the Voice tab: the failed load is tried again.
        model.appear();
        QTRY_COMPARE(dictation.loader.loads.load(), 2);
    }

    void invalidTabNumbersAreIgnored() {
        Fixture f;
        f.model.selectTab(-1);
        // Five tabs are numbered 0 to 4, so -1 and 5 both fall outside and leave Clip selected.
        f.model.selectTab(5);
        QCOMPARE(f.model.activeTab(), StowlyTab::clipboard);
    }
};

QTEST_GUILESS_MAIN(tst_PanelContentModel)
#include "tst_PanelContentModel.moc"
