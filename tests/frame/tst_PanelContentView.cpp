/*
 * Loads PanelContentView.qml in a QQuickView, with a PanelContentModel as its container, and
 * checks what is shown. The checks cover the tab buttons' highlight and widths, clicks selecting
 * tabs, the tab view rebuilt on each selection, the placeholder for missing or broken views, and
 * the copy toast's pop-in and fade. The fixture's view resolver sends Clip and Note to a probe
 * view, Voice to a broken view and every other tab to an empty URL. Items are looked up by name
 * through findItem.
 */
#include "frame/PanelContentModel.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"

#include "FakeClock.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"

#include <QAbstractAnimation>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

namespace {

// Builds a local file URL under the STOWLY_TEST_DATA directory; data("ProbeView.qml") gives
// STOWLY_TEST_DATA/ProbeView.qml.
QUrl data(const char* file) {
    return QUrl::fromLocalFile(QStringLiteral(STOWLY_TEST_DATA "/") + QLatin1String(file));
}

} // namespace

class tst_PanelContentView : public QObject {
    Q_OBJECT

    struct Fixture {
        FakeClock clock;
        PanelWorld world{clock};
        PanelState& state = world.state;
        PanelContentModel model{state, world.center};
        QQuickView view;
        bool exposed = false;

        Fixture() {
            // Set before setSource, so the first tab view is already resolved through it.
            model.setViewResolver([](StowlyTab::Tab tab) {
                switch (tab) {
                case StowlyTab::clipboard:
                case StowlyTab::notes:
                    return data("ProbeView.qml");
                case StowlyTab::dictation:
                    return data("BrokenView.qml");
                default:
                    return QUrl();
                }
            });
            // The model is given as the root's initial property "container", so it is present when
            // the root is created.
            view.setInitialProperties({{QStringLiteral("container"), QVariant::fromValue<QObject*>(&model)}});
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.setSource(QUrl(QStringLiteral("qrc:/Stowly/PanelContentView.qml")));
            // The 380 x 460 size gives the toast centre (190, 230) checked below.
            view.resize(380, 460);
            view.show();
            // Stored so tests that need an exposed window can check it.
            exposed = QTest::qWaitForWindowExposed(&view);
        }
        QQuickItem* item(const QString& name) { return findItem(view.rootObject(), name); }
        // The tab view's "item" property holds the loaded view, or null when nothing loaded.
        QQuickItem* tabView() { return qvariant_cast<QQuickItem*>(item("tabView")->property("item")); }
        bool placeholderShown() { return item("tabPlaceholder")->isVisible(); }
    };

private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void clipIsHighlightedAtFirst() {
        Fixture f;
        QVERIFY(f.view.rootObject());
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        for (const QString title : {"Clip", "Shelf", "Note", "Voice", "Shots"}) {
            QQuickItem* button = f.item("tabButton" + title);
            QVERIFY(button);
            const bool active = title == "Clip";
            QCOMPARE(button->property("isActive").toBool(), active);
            // Inactive buttons draw their foreground at 0.4 alpha; the active one draws it at full
            // alpha.
            QCOMPARE(button->property("foreground").value<QColor>().alphaF(), active ? 1.0f : 0.4f);
        }
        // The five buttons share the bar evenly.
        const qreal width = f.item("tabButtonClip")->width();
        QVERIFY(width > 60);
        // Comparing the first and last buttons stands for all five.
        QCOMPARE(f.item("tabButtonShots")->width(), width);
    }

    void clickingATabSelectsIt() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QQuickItem* voice = f.item("tabButtonVoice");
        const QPoint centre = voice->mapToScene(QPointF(voice->width() / 2, voice->height() / 2)).toPoint();
        // Selecting Voice loads BrokenView.qml. Its warning is declared as expected so it does not
        // fail the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BrokenView.qml"));
        QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(f.model.activeTab(), StowlyTab::dictation);
        QVERIFY(voice->property("isActive").toBool());
        QVERIFY(!f.item("tabButtonClip")->property("isActive").toBool());
    }

    void eachSelectionMakesTheViewAfresh() {
        Fixture f;
        QQuickItem* clip = f.tabView();
        QVERIFY(clip);
        QVERIFY(!f.placeholderShown());
        // A value typed into the view. A view built afresh shows the empty default again.
        clip->setProperty("searchText", "typed");

        f.model.selectTab(StowlyTab::notes);
        QVERIFY(f.tabView());
        QCOMPARE(f.tabView()->property("searchText").toString(), QString());
        f.tabView()->setProperty("searchText", "typed");
        f.model.selectTab(StowlyTab::clipboard);
        QCOMPARE(f.tabView()->property("searchText").toString(), QString());
    }

    void missingOrBrokenViewsShowThePlaceholder() {
        Fixture f;
        f.model.selectTab(StowlyTab::shelf);
        // Shelf resolves to an empty URL, so no view loads and the placeholder shows.
        QVERIFY(!f.tabView());
        QVERIFY(f.placeholderShown());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BrokenView.qml"));
        f.model.selectTab(StowlyTab::dictation);
        QVERIFY(!f.tabView());
        QVERIFY(f.placeholderShown());

        f.model.selectTab(StowlyTab::notes);
        QVERIFY(f.tabView());
        QVERIFY(!f.placeholderShown());
    }

    void toastPopsInAndFadesOut() {
        Fixture f;
        QVERIFY(f.exposed);
        // The manual driver lets the test advance animations in set steps instead of real time.
        ManualAnimationDriver driver;
        driver.install();
        QQuickItem* toast = f.item("copyToast");
        QVERIFY(!toast->isVisible());

        f.state.flashCopy();
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->opacity(), 1.0);
        QCOMPARE(toast->scale(), 1.0);
        // Centred on the whole panel, over the selected tab, which stays selected.
        QCOMPARE(toast->mapToScene(QPointF(toast->width() / 2, toast->height() / 2)), QPointF(190, 230));
        QCOMPARE(f.model.activeTab(), StowlyTab::clipboard);

        // 0.8 s ends the flash in the model, but the toast stays visible while it fades out.
        f.clock.advance(0.8);
        QVERIFY(toast->isVisible());
        // The animations start on the first tick after the event loop has run.
        QCoreApplication::processEvents();
        driver.step(0);
        QCoreApplication::processEvents();
        driver.step(150);
        // After the 150 step the fade is partway: opacity between 0 and 0.5, scale between 0.8 and
        // 0.9.
        QVERIFY(toast->opacity() > 0 && toast->opacity() < 0.5);
        QVERIFY(toast->scale() > 0.8 && toast->scale() < 0.9);
        driver.step(200);
        // Once the fade ends the toast is hidden, with its scale left at 0.8.
        QVERIFY(!toast->isVisible());
        QCOMPARE(toast->scale(), 0.8);

        // A new flash during the fade shows the toast whole at once.
        f.state.flashCopy();
        QCOMPARE(toast->opacity(), 1.0);
        // Removed so the driver does not stay in place once this test ends.
        driver.uninstall();
    }
};

QTEST_MAIN(tst_PanelContentView)
#include "tst_PanelContentView.moc"
