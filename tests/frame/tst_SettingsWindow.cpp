/*
 * Tests SettingsWindowController, which shows the settings window over a SettingsManager, a lazily
 * made DictationManager, an accessibility trust check and the fake screens. The Fixture can seed
 * the stored clipboard item count and the trust flag, and it clears the store's write record after
 * setup. It opens the window with a callback that logs each notch report next to the value stored
 * at that moment. Tests click items found by name, then compare the settings, the store's values
 * and write record, the dictation controller's properties, and the window's geometry and reuse.
 */
#include "frame/SettingsWindowController.h"

#include "dictation/DictationManager.h"
#include "frame/SettingsContentModel.h"
#include "base/SettingsManager.h"

#include "DictationWorld.h"
#include "FakeScreens.h"
#include "QuickTestHelpers.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <optional>

namespace {

// The settings window over a dictation controller on fakes, which the window's first opening makes. The settings
// read what the store holds at that moment; the store's record of writes starts empty.
struct Fixture {
    // Made with false so no dictation controller exists yet; the Lazy below makes one on first
    // use.
    DictationWorld world{false};
    FakeScreens screens;
    std::unique_ptr<SettingsManager> settings;
    // Makes the controller only on the first request and returns the same one after that.
    Lazy<DictationManager> dictation{[this] {
        if (!world.dictation)
            world.make();
        return world.dictation.get();
    }};
    std::unique_ptr<SettingsWindowController> controller;
    // What the notch callback heard, and what the store held for the notch at that moment.
    QList<bool> notchReports;
    QList<bool> storedAtReport;

    // A seeded count is written to the store before the SettingsManager reads it. Without one, the
    // settings read whatever the store holds by default.
    explicit Fixture(std::optional<qint64> storedItems = std::nullopt, bool trusted = true) {
        if (storedItems)
            world.defaults.setValue(SettingsManager::maxClipboardItemsKey, *storedItems);
        world.trust.trusted = trusted;
        settings = std::make_unique<SettingsManager>(world.defaults);
        controller = std::make_unique<SettingsWindowController>(*settings, dictation, world.trust, screens,
                                                                QStringLiteral("Right Ctrl"));
        // Cleared after setup so only writes made through the window are counted.
        world.defaults.writes.clear();
    }

    void open() {
        // Logging the store's value beside each report shows whether the setting was stored before
        // the callback ran.
        controller->show([this](bool showNotch) {
            notchReports.append(showNotch);
            storedAtReport.append(world.defaults.boolValue(SettingsManager::showNotchKey));
        });
        QVERIFY(controller->window());
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
    }

    QQuickItem* item(const QString& name) const {
        // A missing item only warns; callers check the result.
        QQuickItem* found = findItem(controller->window()->rootObject(), name);
        if (!found)
            qWarning("no item named %s", qPrintable(name));
        return found;
    }

    void click(const QString& name) const {
        QQuickItem* target = item(name);
        QVERIFY(target);
        // A hidden item cannot take the click, so visibility is required before clicking at its
        // centre.
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(controller->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QString text(const QString& name) const {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QString();
    }
};

} // namespace

class tst_SettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void aSecondOpeningReusesTheWindowWhereTheUserLeftIt() {
        Fixture f;
        QVERIFY(!f.world.dictation);
        f.open();
        // Making the window is the dictation controller's first use.
        QVERIFY(f.world.dictation);
        QQuickView* window = f.controller->window();
        QCOMPARE(window->title(), QString("Stowly Settings"));
        QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->flags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!window->flags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(window->minimumSize(), QSize(390, 410));
        QCOMPARE(window->maximumSize(), QSize(390, 410));
        // Centred in the main screen's visible frame (0, 24, 1440 x 876).
        QCOMPARE(window->geometry(), QRect(525, 257, 390, 410));

        // The user moves it and closes it: it is hidden, not gone.
        window->setPosition(40, 60);
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());

        bool secondCallbackHeard = false;
        f.controller->show([&](bool) { secondCallbackHeard = true; });
        QCOMPARE(f.controller->window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->position(), QPoint(40, 60));

        // The window keeps the callback of its first opening.
        f.click("showNotchToggle");
        QCOMPARE(f.notchReports, QList<bool>{false});
        QVERIFY(!secondCallbackHeard);
    }

    void theNotchSwitchIsStoredThenReportedOncePerChange() {
        Fixture f;
        f.open();
        f.controller->window()->close();
        // A close and reopen with no clicks reports nothing.
        f.open();
        QVERIFY(f.notchReports.isEmpty());
        QCOMPARE(f.item("showNotchToggle")->property("checked").toBool(), true);

        f.click("showNotchToggle");
        QCOMPARE(f.settings->showNotch(), false);
        QCOMPARE(f.notchReports, QList<bool>{false});
        // storedAtReport matching the reports shows each new value is already stored when the
        // callback runs.
        QCOMPARE(f.storedAtReport, QList<bool>{false});
        QCOMPARE(f.item("showNotchToggle")->property("checked").toBool(), false);

        f.click("showNotchToggle");
        QCOMPARE(f.notchReports, (QList<bool>{false, true}));
        QCOMPARE(f.storedAtReport, (QList<bool>{false, true}));
        // Two clicks write the notch key twice and leave the clipboard key unwritten.
        QCOMPARE(f.world.defaults.writes.count(SettingsManager::showNotchKey), 2);
        QVERIFY(!f.world.defaults.writes.contains(SettingsManager::maxClipboardItemsKey));
    }

    // Steps move the count by 10 within 10 to 500: 495 up stops at 500, 15 down stops at 10, and
    // at a bound the button is disabled. Values off the grid stay off it, so 7 up gives 17. A
    // value above the range can step back in, as 505 down gives 495, while 7 down is disabled
    // because 7 is already below 10.
    void theStepperStoresEachStep_data() {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("button");
        // Negative: that button is disabled and the value stays as stored.
        QTest::addColumn<qint64>("expected");
        QTest::newRow("100 up") << qint64(100) << "stepUpButton" << qint64(110);
        QTest::newRow("100 down") << qint64(100) << "stepDownButton" << qint64(90);
        QTest::newRow("495 up stops at 500") << qint64(495) << "stepUpButton" << qint64(500);
        QTest::newRow("500 up") << qint64(500) << "stepUpButton" << qint64(-1);
        QTest::newRow("15 down stops at 10") << qint64(15) << "stepDownButton" << qint64(10);
        QTest::newRow("10 down") << qint64(10) << "stepDownButton" << qint64(-1);
        QTest::newRow("7 up") << qint64(7) << "stepUpButton" << qint64(17);
        QTest::newRow("7 down") << qint64(7) << "stepDownButton" << qint64(-1);
        QTest::newRow("505 down") << qint64(505) << "stepDownButton" << qint64(495);
    }

    void theStepperStoresEachStep() {
        QFETCH(qint64, stored);
        QFETCH(QString, button);
        QFETCH(qint64, expected);
        Fixture f(stored);
        f.open();
        QCOMPARE(f.item(button)->isEnabled(), expected >= 0);
        f.click(button);
        // A disabled button leaves the stored value, so the expected value falls back to it.
        const qint64 now = expected >= 0 ? expected : stored;
        QCOMPARE(f.settings->maxClipboardItems(), now);
        QCOMPARE(f.world.defaults.integerValue(SettingsManager::maxClipboardItemsKey), now);
        // Only an enabled step writes, and it writes once.
        QCOMPARE(f.world.defaults.writes.count(SettingsManager::maxClipboardItemsKey), expected >= 0 ? 1 : 0);
        QCOMPARE(f.text("clipboardItemsLabel"), QString("Clipboard items: %1").arg(now));
    }

    // 7 and 0 lie below 10 and 1000 lies above 500, yet each is shown and kept as stored.
    void aStoredValueOutsideTheRangeIsShownAsItIs_data() {
        QTest::addColumn<qint64>("stored");
        QTest::newRow("7") << qint64(7);
        QTest::newRow("1000") << qint64(1000);
        QTest::newRow("0") << qint64(0);
    }

    void aStoredValueOutsideTheRangeIsShownAsItIs() {
        QFETCH(qint64, stored);
        Fixture f(stored);
        f.open();
        f.controller->window()->close();
        // Reopening does not write a clamped value back to the store.
        f.open();
        QCOMPARE(f.settings->maxClipboardItems(), stored);
        QCOMPARE(f.world.defaults.integerValue(SettingsManager::maxClipboardItemsKey), stored);
        QVERIFY(!f.world.defaults.writes.contains(SettingsManager::maxClipboardItemsKey));
        QCOMPARE(f.text("clipboardItemsLabel"), QString("Clipboard items: %1").arg(stored));
    }

    // Each row names a toggle, the DictationManager property it sets and the store key it writes.
    void theDictationSwitchesFollowTheController_data() {
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("key");
        QTest::newRow("auto-paste") << "autoPasteToggle" << QByteArray("autoPaste") << DictationManager::autoPasteKey;
        QTest::newRow("restore") << "restoreClipboardToggle" << QByteArray("restoreClipboard")
                                 << DictationManager::restoreClipboardKey;
        QTest::newRow("smart voice") << "smartVoiceToggle" << QByteArray("smartVoiceEnabled")
                                     << DictationManager::smartVoiceKey;
    }

    void theDictationSwitchesFollowTheController() {
        QFETCH(QString, toggle);
        QFETCH(QByteArray, property);
        QFETCH(QString, key);
        Fixture f;
        f.open();
        DictationManager& dictation = *f.world.dictation;
        // Cleared again after opening, so only the click's writes are compared.
        f.world.defaults.writes.clear();

        f.click(toggle);
        // One click turns the switch off in the controller, the store and the toggle.
        QCOMPARE(dictation.property(property).toBool(), false);
        QCOMPARE(f.world.defaults.writes, QStringList{key});
        QCOMPARE(f.world.defaults.boolValue(key), false);
        QCOMPARE(f.item(toggle)->property("checked").toBool(), false);

        // A change made elsewhere (the Voice tab's menu) shows at once, also after a click.
        dictation.setProperty(property, true);
        QCOMPARE(f.item(toggle)->property("checked").toBool(), true);
        // The panel's settings are not touched.
        QVERIFY(f.notchReports.isEmpty());
    }

    void theVoiceSectionAsksForAccessibilityOnlyWithoutTrust_data() {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << true;
        QTest::newRow("not trusted") << false;
    }

    void theVoiceSectionAsksForAccessibilityOnlyWithoutTrust() {
        QFETCH(bool, trusted);
        Fixture f(std::nullopt, trusted);
        f.open();
        // The push-to-talk label is built from the key label given to the controller, "Right
        // Ctrl".
        QCOMPARE(f.text("pushToTalkValue"), QString("Hold Right Ctrl"));
        QCOMPARE(f.text("smartVoiceCaption"),
                 QString("Understands lists, checklists, emails, notes, and tasks entirely on this computer."));
        QQuickItem* button = f.item("accessibilityButton");
        QVERIFY(button);
        // The button shows only when the trust check reports no trust.
        QCOMPARE(button->isVisible(), !trusted);
        if (trusted)
            return;
        QCOMPARE(button->property("text").toString(), QString("Enable Accessibility\u2026"));
        // The last row of the form.
        const auto bottom = [](const QQuickItem* item) { return item->y() + item->height(); };
        // Every visible child of the form must end at or above the button's bottom edge.
        for (const QQuickItem* other : f.item("form")->childItems())
            if (other->isVisible())
                QVERIFY(bottom(other) <= bottom(button));
        // Clicking asks the trust check for exactly one prompt.
        f.click("accessibilityButton");
        QCOMPARE(f.world.trust.prompts, 1);
    }
};

QTEST_MAIN(tst_SettingsWindow)
#include "tst_SettingsWindow.moc"
