/*
 * Drives the dropdown panel window with a fake clock, so animations move only when a test calls
 * advance, and each eased value can be checked against the timing helper. A show needs an expanded
 * frame and becomes key inside the call. It then unfolds from a small pill to the full frame while
 * the content fades in. A hide folds back and takes the window off screen once the fold ends.
 * animationGeneration rises by one for each show or hide that actually starts, which lets the
 * tests tell which animation is current. Further tests cover key routing into quick notes, drag
 * and drop, edge resizing, focus loss and tabs.
 */
#include "frame/DropdownPanel.h"

#include "frame/DropHostingView.h"
#include "base/NotificationCenter.h"
#include "frame/PanelContentModel.h"
#include "base/PanelShape.h"
#include "base/PanelState.h"

#include "FakeClock.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"
#include "ScreenshotWorld.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>

namespace {

// The y of a cubic timing curve through (0,0), (x1,y1), (x2,y2), (1,1) at x, found by bisection.
double timing(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of the curve in Bernstein form, with the endpoint values 0 and 1 already
    // substituted. a and b are the two control values and s is the curve parameter.
    const auto bezier = [](double a, double b, double s) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    double lo = 0, hi = 1;
    // Bisects the parameter until its x matches the target. 60 halvings narrow [0, 1] far below
    // double precision. This relies on x rising with s, which holds when x1 and x2 lie within [0,
    // 1], as they do in every call here.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

// The panel's own starting size of 380 x 460, placed at (200, 40). Fixture::show uses it as the
// expanded frame, and every resize row starts from it.
const QRect frame(200, 40, 380, 460);

// Absolute tolerance, because the panel computes its eased values along a different path than
// timing does.
bool near(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

// Counts the key presses that reach an item.
class KeyCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // Returning false lets every event carry on to the item, so the counter only observes.
        return false;
    }
};

} // namespace

class tst_DropdownPanel : public QObject {
    Q_OBJECT

    struct Fixture {
        FakeClock clock;
        // Members are built in declaration order: the clock first, then the world on that clock,
        // then the panel. The panel shares the world's clock, state, notification center and tabs,
        // so all timers and notifications run under the test's control.
        PanelWorld world{clock};
        NotesManager& notesStore = world.notes;
        PanelState& state = world.state;
        DropdownPanel panel{clock, state, world.center, world.tabs()};
        // The bodies of the notes made since the store started with its one empty note.
        QStringList notes() const {
            QStringList bodies;
            // Empty bodies are skipped, so the store's initial blank note never appears and a
            // fresh store gives an empty list.
            for (const NoteDocument& note : notesStore.notes())
                if (!note.body.isEmpty())
                    bodies.append(note.body);
            return bodies;
        }
        // The frame must be set first, because showAnimated without one does nothing (see
        // showWithoutFrameDoesNothing).
        void show() {
            panel.setExpandedFrame(frame);
            panel.showAnimated();
        }
    };

private slots:
    void startsHiddenAtItsSize() {
        Fixture f;
        QVERIFY(!f.panel.isVisible());
        QCOMPARE(f.panel.window()->size(), QSize(380, 460));
        // 300 x 300 is the floor the resize rows clamp to.
        QCOMPARE(f.panel.window()->minimumSize(), QSize(300, 300));
        QVERIFY(f.panel.window()->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(f.panel.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f.panel.hostingView());
        QCOMPARE(f.panel.contentModel()->activeTab(), StowlyTab::clipboard);
    }

    void tabViewsShowTheManagersHandedIn() {
        Fixture f;
        // The tab content sits behind an item named tabView. Its item property holds the active
        // tab's view, and selecting another tab swaps it.
        auto* loader = findItem(f.panel.hostingView(), QStringLiteral("tabView"));
        QVERIFY(loader);
        auto* clipView = qvariant_cast<QQuickItem*>(loader->property("item"));
        QVERIFY2(clipView, "the Clip tab's view was not made");
        QCOMPARE(clipView->property("manager").value<QObject*>(), &f.world.clipboard);
        QCOMPARE(clipView->property("panelState").value<QObject*>(), &f.world.state);

        f.panel.contentModel()->selectTab(StowlyTab::shelf);
        auto* shelfView = qvariant_cast<QQuickItem*>(loader->property("item"));
        QVERIFY2(shelfView, "the Shelf tab's view was not made");
        QCOMPARE(shelfView->property("shelf").value<QObject*>(), &f.world.fileShelf);
        QCOMPARE(shelfView->property("downloads").value<QObject*>(), &f.world.downloads);
        QCOMPARE(shelfView->property("fileActions").value<QObject*>(), &f.world.fileActions);
        // Showing the Shelf tab leaves the Downloads folder alone until Downloads is chosen.
        QVERIFY(!f.world.downloads.isMade());
    }

    void showWithoutFrameDoesNothing() {
        Fixture f;
        QSignalSpy becameKey(&f.panel, &DropdownPanel::didBecomeKey);
        // Comparing the clock's pending count before and after shows that the call scheduled no
        // frame callbacks.
        const int pending = f.clock.pendingCount();
        f.panel.showAnimated();
        QVERIFY(!f.panel.isVisible());
        // Generation 0 means no animation began.
        QCOMPARE(f.panel.animationGeneration(), 0);
        QCOMPARE(becameKey.count(), 0);
        QCOMPARE(f.clock.pendingCount(), pending);
    }

    void showBecomesKeyInsideTheCallAndUnfolds() {
        Fixture f;
        bool visibleWhenKey = false;
        int generationWhenKey = -1;
        // The slot reads the panel state at the moment of emission. When didBecomeKey fires, the
        // panel is already visible and at generation 1, so listeners see the show already under
        // way.
        connect(&f.panel, &DropdownPanel::didBecomeKey, this, [&] {
            visibleWhenKey = f.panel.isVisible();
            generationWhenKey = f.panel.animationGeneration();
        });
        QSignalSpy becameKey(&f.panel, &DropdownPanel::didBecomeKey);
        f.show();
        QCOMPARE(becameKey.count(), 1);
        QVERIFY(visibleWhenKey);
        QCOMPARE(generationWhenKey, 1);
        QVERIFY(f.panel.isKeyWindow());
        QCOMPARE(f.panel.frame(), frame);
        // The reveal starts at 0, the pill, and the content at 0.55 opacity.
        QCOMPARE(f.panel.revealProgress(), 0.0);
        QCOMPARE(f.panel.contentOpacity(), 0.55);

        f.clock.advance(0.12);
        // Opacity eases from 0.55 to 1 over 0.24 s on the curve (0, 0, 0.58, 1). At 0.12 s it is
        // half way through in time, so x is 0.5.
        QVERIFY(near(f.panel.contentOpacity(), 0.55 + 0.45 * timing(0, 0, 0.58, 1, 0.12 / 0.24)));
        f.clock.advance(0.14);
        // At 0.26 s the reveal sits at x 0.5 of the curve (0.22, 0.72, 0.18, 1.0), so the unfold
        // lasts 0.52 s. The fade ended at 0.24 s, which is why opacity is already 1.
        QVERIFY(near(f.panel.revealProgress(), timing(0.22, 0.72, 0.18, 1.0, 0.5)));
        QCOMPARE(f.panel.contentOpacity(), 1.0);
        f.clock.advance(0.26);
        // At 0.52 s the unfold is complete and revealRect covers the whole window in its own
        // coordinates.
        QCOMPARE(f.panel.revealProgress(), 1.0);
        QCOMPARE(f.panel.revealRect(), QRectF(0, 0, 380, 460));
        // Frames stop with the first one after the unfold.
        f.clock.advance(0.02);
        QCOMPARE(f.clock.pendingCount(), 0);

        // Showing a panel that is already key does not announce it again.
        f.show();
        QCOMPARE(becameKey.count(), 1);
    }

    void hideFoldsThenLeavesTheScreen() {
        Fixture f;
        f.show();
        f.clock.advance(1);
        QSignalSpy resigned(&f.panel, &DropdownPanel::didResignKey);
        f.panel.hideAnimated();
        // The hide is the second animation started, hence generation 2.
        QCOMPARE(f.panel.animationGeneration(), 2);
        f.clock.advance(0.2);
        QVERIFY(f.panel.isVisible());
        // The fold runs 0.4 s on the curve (0.4, 0, 0.3, 1), so 0.2 s is x 0.5. The fade-out runs
        // 0.36 s on (0.42, 0, 0.58, 1), so 0.2 s is x 0.2 / 0.36.
        QVERIFY(near(f.panel.revealProgress(), 1.0 - timing(0.4, 0, 0.3, 1, 0.5)));
        QVERIFY(near(f.panel.contentOpacity(), 1.0 - timing(0.42, 0, 0.58, 1, 0.2 / 0.36)));
        f.clock.advance(0.16);
        QCOMPARE(f.panel.contentOpacity(), 0.0);
        // At 0.399 s in total the fold has not quite reached its 0.4 s end, so the window stays
        // and no resign is sent.
        f.clock.advance(0.039);
        QVERIFY(f.panel.isVisible());
        QCOMPARE(resigned.count(), 0);

        // At 0.401 s the fold has ended: the window leaves and resigns key once.
        f.clock.advance(0.002);
        QVERIFY(!f.panel.isVisible());
        QVERIFY(!f.panel.isKeyWindow());
        QCOMPARE(resigned.count(), 1);
        // Ready for the next show: the whole shape, fully opaque.
        QCOMPARE(f.panel.revealProgress(), 1.0);
        QCOMPARE(f.panel.contentOpacity(), 1.0);
    }

    void showDuringHideEndsShown_data() {
        QTest::addColumn<double>("delay");
        // Delays run from the very start of the fold to 0.01 s before its 0.4 s end.
        QTest::newRow("at once") << 0.0;
        QTest::newRow("mid fold") << 0.2;
        QTest::newRow("just before the end") << 0.39;
    }

    void showDuringHideEndsShown() {
        QFETCH(double, delay);
        Fixture f;
        f.show();
        f.clock.advance(1);
        f.panel.hideAnimated();
        f.clock.advance(delay);
        f.panel.showAnimated();
        // The show starts from the pill whatever the fold had reached.
        QCOMPARE(f.panel.revealProgress(), 0.0);
        f.clock.advance(2);
        QVERIFY(f.panel.isVisible());
        // Show, hide, show: three started animations, so generation 3.
        QCOMPARE(f.panel.animationGeneration(), 3);
        QCOMPARE(f.panel.revealProgress(), 1.0);
        QCOMPARE(f.panel.contentOpacity(), 1.0);
    }

    void hideDuringRevealStartsFromWhatIsOnScreen() {
        Fixture f;
        f.show();
        f.clock.advance(0.1);
        const double progress = f.panel.revealProgress();
        const double opacity = f.panel.contentOpacity();
        // At 0.1 s both the unfold and the fade are still running, so each value lies strictly
        // between its start and end.
        QVERIFY(progress > 0.2 && progress < 1);
        QVERIFY(opacity > 0.55 && opacity < 1);

        f.panel.hideAnimated();
        // Starting the hide keeps the current values instead of jumping to the end of the reveal.
        QCOMPARE(f.panel.revealProgress(), progress);
        QCOMPARE(f.panel.contentOpacity(), opacity);
        f.clock.advance(0.2);
        // The fold scales down from the captured progress: progress times what is left of the fold
        // curve at x 0.5.
        QVERIFY(near(f.panel.revealProgress(), progress * (1.0 - timing(0.4, 0, 0.3, 1, 0.5))));
        f.clock.advance(0.21);
        // 0.41 s after the hide began, past the 0.4 s fold, the window has gone.
        QVERIFY(!f.panel.isVisible());
    }

    void staleRevealCompletionLeavesTheFoldAlone() {
        Fixture f;
        f.show();
        f.clock.advance(0.45);
        f.panel.hideAnimated();
        // The reveal's completion falls due at 0.52 s, in the middle of the fold, and must not end it.
        f.clock.advance(0.1);
        // 0.1 s into the 0.4 s fold, both values are still well above zero and the window is still
        // shown.
        QVERIFY(f.panel.revealProgress() > 0.2);
        QVERIFY(f.panel.contentOpacity() > 0.2);
        QVERIFY(f.panel.isVisible());
    }

    void pillKeepsItsSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("minimum") << QSize(300, 300);
        QTest::newRow("initial") << QSize(380, 460);
        QTest::newRow("wide and short") << QSize(900, 300);
        QTest::newRow("tall") << QSize(300, 1000);
    }

    void pillKeepsItsSize() {
        QFETCH(QSize, size);
        Fixture f;
        f.panel.setExpandedFrame(QRect(QPoint(10, 10), size));
        f.panel.showAnimated();
        // The pill is 190 x 34 at the top, centred horizontally. For a 380-wide window x is (380 -
        // 190) / 2 = 95, and for 900 it is 355. Its size stays the same whatever the window size.
        QCOMPARE(f.panel.revealRect(), QRectF((size.width() - 190) / 2.0, 0, 190, 34));
        f.clock.advance(1);
        QCOMPARE(f.panel.revealRect(), QRectF(QPointF(0, 0), size));
        // At the window's own size the shape is the full rounded rectangle: corners cut, edges whole.
        const QRegion shape = PanelShape::roundedRegion(f.panel.revealRect(), earSize);
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(!shape.contains(QPoint(size.width() - 1, size.height() - 1)));
        QVERIFY(shape.contains(QPoint(0, size.height() / 2)));
        QVERIFY(shape.contains(QPoint(size.width() / 2, 0)));
        QVERIFY(shape.contains(QPoint(3, 3)));
    }

    void resizing_data() {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // The edges are held as ints so they combine with | into one column value.
        const int left = Qt::LeftEdge, right = Qt::RightEdge, bottom = Qt::BottomEdge;
        // From 380 x 460 at (200, 40).
        QTest::newRow("right wider") << right << QPoint(50, 9) << QRect(200, 40, 430, 460);
        QTest::newRow("left wider keeps the right edge") << left << QPoint(-30, 0) << QRect(170, 40, 410, 460);
        QTest::newRow("bottom taller") << bottom << QPoint(7, 100) << QRect(200, 40, 380, 560);
        // 380 + 20 by 460 - 60.
        QTest::newRow("corner") << (right | bottom) << QPoint(20, -60) << QRect(200, 40, 400, 400);
        // 380 - 200 = 180 is raised to the 300 minimum.
        QTest::newRow("right down to the minimum") << right << QPoint(-200, 0) << QRect(200, 40, 300, 460);
        // The width 180 is raised to 300, so x moves only 80 to 280 and the right edge stays at
        // 580.
        QTest::newRow("left down to the minimum") << left << QPoint(200, 0) << QRect(280, 40, 300, 460);
        QTest::newRow("bottom down to the minimum") << bottom << QPoint(0, -400) << QRect(200, 40, 380, 300);
    }

    // Dragging the edges of the frameless window; each move is measured from where the drag began.
    void resizing() {
        QFETCH(int, edges);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        Fixture f;
        f.show();
        f.clock.advance(1);
        f.panel.beginResize();
        // Moving half way and then the full delta ends at the full delta alone, which shows the
        // moves are not added together.
        f.panel.resizeBy(edges, delta / 2);
        f.panel.resizeBy(edges, delta);
        QCOMPARE(f.panel.frame(), expected);
        // The reveal rectangle follows the new size at once.
        QCOMPARE(f.panel.revealRect(), QRectF(QPointF(0, 0), expected.size()));
    }

    void losingFocusFolds() {
        Fixture f;
        f.show();
        f.clock.advance(1);
        // QTRY_ polls because the window system delivers activation asynchronously.
        QTRY_COMPARE(QGuiApplication::focusWindow(), f.panel.window());

        bool visibleOnResign = false;
        int generationOnResign = 0;
        connect(&f.panel, &DropdownPanel::didResignKey, this, [&] {
            visibleOnResign = f.panel.isVisible();
            generationOnResign = f.panel.animationGeneration();
        });
        QWindow other;
        other.setGeometry(700, 100, 200, 200);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!f.panel.isKeyWindow());
        // The fold had started before anyone heard of the loss.
        QVERIFY(visibleOnResign);
        // Generation 2 at the moment of resign means the fold began before didResignKey was
        // emitted.
        QCOMPARE(generationOnResign, 2);
        // 0.41 s is past the 0.4 s fold.
        f.clock.advance(0.41);
        QVERIFY(!f.panel.isVisible());
    }

    void attachedWindowKeepsThePanelOpen() {
        Fixture f;
        f.show();
        f.clock.advance(1);
        QTRY_COMPARE(QGuiApplication::focusWindow(), f.panel.window());
        QSignalSpy resigned(&f.panel, &DropdownPanel::didResignKey);
        QSignalSpy becameKey(&f.panel, &DropdownPanel::didBecomeKey);

        QWindow dialog;
        // The transient parent marks the dialog as belonging to the panel window.
        dialog.setTransientParent(f.panel.window());
        dialog.setGeometry(300, 100, 200, 100);
        dialog.show();
        dialog.requestActivate();
        QTRY_COMPARE(resigned.count(), 1);
        // Handing key to the dialog emits didResignKey but starts no fold: the generation stays 1
        // and the panel is still visible a second later.
        QCOMPARE(f.panel.animationGeneration(), 1);
        f.clock.advance(1);
        QVERIFY(f.panel.isVisible());

        dialog.close();
        f.panel.window()->requestActivate();
        // Taking key back announces didBecomeKey again.
        QTRY_COMPARE(becameKey.count(), 1);
        QVERIFY(f.panel.isKeyWindow());
    }

    void typedKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("becomesNote");
        // Only printable text typed without Control becomes a note. Control+a, Return and Escape
        // carry control characters, and the arrow key carries no text at all.
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << Qt::KeyboardModifiers() << true;
        QTest::newRow("shift+a") << int(Qt::Key_A) << "A" << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("control+a") << int(Qt::Key_A) << "\x01" << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("return") << int(Qt::Key_Return) << "\r" << Qt::KeyboardModifiers() << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b" << Qt::KeyboardModifiers() << false;
        QTest::newRow("arrow") << int(Qt::Key_Down) << "" << Qt::KeyboardModifiers() << false;
    }

    // Keys typed into the panel: a quick note and the Note tab, and the key goes no further; anything else goes
    // on to the focused item.
    void typedKeys() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, becomesNote);
        Fixture f;
        f.show();
        int switches = 0;
        QObject context;
        f.world.center.addObserver(Notifications::switchToNotes, &context, [&](const QVariant&) { ++switches; });
        // Focus on the hosting view gives a key the panel does not take somewhere to go, and the
        // counter shows whether it arrived.
        f.panel.hostingView()->forceActiveFocus();
        KeyCounter reached;
        f.panel.hostingView()->installEventFilter(&reached);

        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        // Sent to the window, the same way the window system would deliver it.
        QCoreApplication::sendEvent(f.panel.window(), &press);

        // The note body is a bullet and a space followed by the typed text.
        QCOMPARE(f.notes(), becomesNote ? QStringList{QStringLiteral("\u2022 ") + text} : QStringList{});
        QCOMPARE(switches, becomesNote ? 1 : 0);
        QCOMPARE(f.panel.contentModel()->activeTab(), becomesNote ? StowlyTab::notes : StowlyTab::clipboard);
        QCOMPARE(reached.presses, becomesNote ? 0 : 1);
    }

    void typingIntoATextFieldStaysThere() {
        Fixture f;
        f.show();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // A plain QtQuick TextInput made from inline QML and placed inside the panel's content.
        component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
        auto* field = qobject_cast<QQuickItem*>(component.create());
        QVERIFY(field);
        field->setParentItem(f.panel.hostingView());
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(f.panel.window(), Qt::Key_A);
        // The focused field keeps the key, so no quick note is made.
        QCOMPARE(field->property("text").toString(), QStringLiteral("a"));
        QVERIFY(f.notes().isEmpty());
        // component.create leaves the object to the caller, and setParentItem gives it only a
        // visual parent, so it is deleted by hand.
        delete field;
    }

    void dragsSwitchToTheShelfAndDropsGoToTheIntake() {
        Fixture f;
        f.show();
        f.clock.advance(1);
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        const QPoint inside(100, 200);

        int entries = 0;
        QObject context;
        f.world.center.addObserver(Notifications::switchToFileShelf, &context, [&](const QVariant&) { ++entries; });

        // Any drag is welcome with a copy, on entry and on every move; only the entry switches to the Shelf.
        QDragEnterEvent enter(inside, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drag offers copy or move, and the panel answers with copy.
        QCoreApplication::sendEvent(f.panel.window(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(f.panel.contentModel()->activeTab(), StowlyTab::shelf);
        QDragMoveEvent move(inside + QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(f.panel.window(), &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        // The move does not post switchToFileShelf again; only the entry counted.
        QCOMPARE(entries, 1);

        // No intake yet: refused.
        QDropEvent refused(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.panel.window(), &refused);
        QVERIFY(!refused.isAccepted());

        // An intake that takes nothing: refused too.
        f.panel.setDropHandler([](const QMimeData*) { return false; });
        QDragEnterEvent enterAgain(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.panel.window(), &enterAgain);
        QDropEvent notTaken(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.panel.window(), &notTaken);
        QVERIFY(!notTaken.isAccepted());

        const QMimeData* received = nullptr;
        f.panel.setDropHandler([&](const QMimeData* d) {
            received = d;
            return true;
        });
        // Each drop follows its own fresh enter, as in a real drag.
        QDragEnterEvent again(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.panel.window(), &again);
        QDropEvent taken(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.panel.window(), &taken);
        QVERIFY(taken.isAccepted());
        // The handler receives the drop's own QMimeData object.
        QCOMPARE(received, &data);
    }

    void showTakesTheRequestedTab() {
        Fixture f;
        f.state.setRequestedTab(StowlyTab::shelf);
        f.show();
        QCOMPARE(f.panel.contentModel()->activeTab(), StowlyTab::shelf);
        // The request is used up at show and reset, so a later show does not force that tab again.
        QCOMPARE(f.state.requestedTab(), std::nullopt);
    }

    // The Shots tab shows the list it was given, and each showing of it clears the count of unseen screenshots.
    void shotsTabShowsItsListAndClearsTheUnseenCount() {
        Fixture f;
        ScreenshotWorld world;
        // Two numbered screenshots, which the count text reports as "2 screenshots".
        world.folder.writeInOrder(ScreenshotFolder::numbered(2));
        ScreenshotManager& screenshots = world.start();
        // Made after the panel, as start-up does.
        f.world.screenshotList = &screenshots;
        f.world.screenshots.get();
        screenshots.setUnseenCount(3);
        f.show();
        // Showing the panel on another tab leaves the unseen count alone.
        QCOMPARE(screenshots.unseenCount(), 3);

        f.panel.contentModel()->selectTab(StowlyTab::screenshots);
        QCOMPARE(screenshots.unseenCount(), 0);
        auto* root = qobject_cast<QQuickView*>(f.panel.window())->rootObject();
        // countText is found by object name anywhere in the view's item tree.
        QQuickItem* count = findItem(root, QStringLiteral("countText"));
        QVERIFY(count);
        QCOMPARE(count->property("text").toString(), QStringLiteral("2 screenshots"));

        // Shown again with the tab still selected, it clears the count again.
        screenshots.setUnseenCount(2);
        f.panel.hideAnimated();
        // A full second is well past the 0.4 s fold, so the next show starts from hidden with the
        // Shots tab still selected.
        f.clock.advance(1);
        f.show();
        QCOMPARE(screenshots.unseenCount(), 0);
    }

    void closeFromTheContentHides() {
        Fixture f;
        f.show();
        f.clock.advance(1);
        // Closing from the content runs the same fold, so 0.41 s, just past its 0.4 s length,
        // takes the window off screen.
        f.panel.contentModel()->close();
        f.clock.advance(0.41);
        QVERIFY(!f.panel.isVisible());
    }
};

QTEST_MAIN(tst_DropdownPanel)
#include "tst_DropdownPanel.moc"
