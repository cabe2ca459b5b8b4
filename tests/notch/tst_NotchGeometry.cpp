/*
 * Checks the pure NotchGeometry functions and the built-in screen choice, with QTest rows:
 * measuring a notch from a screen description, placing and growing the frame with hover progress,
 * the pointer hot zone, the pill outline, animation durations and easing, and the content row's
 * fade, padding and lift. Each test slot reads its rows from the matching _data slot, so a new
 * case is one more newRow line. No window is built, so QTEST_GUILESS_MAIN runs it without a GUI.
 */
#include "notch/NotchGeometry.h"

#include <QTest>

#include <cmath>

using namespace NotchGeometry;
using platform::ScreenInfo;

// Registers std::optional<ScreenInfo> with the meta-type system so it can serve as a QTest column
// and be read with QFETCH.
Q_DECLARE_METATYPE(std::optional<ScreenInfo>)

namespace {

const QRect screenFrame(0, 0, 1440, 900);

// The usable area starts `height` below the top, which is how the top bar's height is given: for
// 24 it is 0,24 1440x876. The areas beside a notch are left empty, so no notch is found from them.
ScreenInfo screenWithTopBar(int height) {
    return ScreenInfo{QStringLiteral("eDP-1"), screenFrame, screenFrame.adjusted(0, height, 0, 0), true, {}, {}};
}

// Eased and timed values come from arithmetic that need not land exactly on a row's decimal, so
// they are compared within 1e-9.
bool near(qreal a, qreal b) {
    return std::abs(a - b) < 1e-9;
}

} // namespace

class tst_NotchGeometry : public QObject {
    Q_OBJECT
private slots:
    void measurement_data() {
        QTest::addColumn<std::optional<ScreenInfo>>("screen");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");

        ScreenInfo notched = screenWithTopBar(24);
        // The areas beside the notch end at x = 600 and begin at x = 785; their lower edges lie 32 and 33 below
        // the top.
        notched.areaLeftOfNotch = QRect(0, 0, 600, 32);
        notched.areaRightOfNotch = QRect(785, 0, 655, 33);
        // The expected 185 is the gap between the areas, 785 − 600, and 33 is the deeper of their
        // lower edges, max(32, 33); the top bar of 24 plays no part.
        QTest::newRow("real notch") << std::optional(notched) << true << 185.0 << 33.0;
        // Without a notch the width is 180 and the height follows the top bar but not below 25: a
        // bar of 24, or none, gives 25, and a bar of 30 gives 30.
        QTest::newRow("top bar 24: the minimum") << std::optional(screenWithTopBar(24)) << true << 180.0 << 25.0;
        QTest::newRow("top bar 30") << std::optional(screenWithTopBar(30)) << true << 180.0 << 30.0;
        QTest::newRow("no top bar") << std::optional(screenWithTopBar(0)) << true << 180.0 << 25.0;
        ScreenInfo oneArea = screenWithTopBar(30);
        oneArea.areaLeftOfNotch = QRect(0, 0, 600, 32);
        // With only the left area set, the screen is measured as if it had no notch, from its top
        // bar of 30.
        QTest::newRow("one area alone is no notch") << std::optional(oneArea) << true << 180.0 << 30.0;
        // With no screen measure returns nothing, so the caller keeps its earlier size; width and
        // height are not read in this row.
        QTest::newRow("no screen keeps what was measured") << std::optional<ScreenInfo>() << false << 0.0 << 0.0;
    }
    void measurement() {
        QFETCH(std::optional<ScreenInfo>, screen);
        QFETCH(bool, measured);
        const auto size = measure(screen);
        QCOMPARE(size.has_value(), measured);
        if (!size)
            return;
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QCOMPARE(size->width, width);
        QCOMPARE(size->height, height);
    }

    void frameAtProgress_data() {
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<QRectF>("expected");
        // A 180 x 25 notch on a 1440-wide screen whose top edge is at y = 100 (a screen below another).
        QTest::newRow("rest") << 0.0 << QRectF(630, 100, 180, 25);
        // From rest to full, the width grows by 20 and the height by 8, linearly with progress.
        // The frame stays centred with its top on the screen's top: at 0.5 the size is 190 x 29
        // and x = (1440 − 190) / 2 = 625.
        QTest::newRow("half") << 0.5 << QRectF(625, 100, 190, 29);
        QTest::newRow("full") << 1.0 << QRectF(620, 100, 200, 33);
        // Progress outside 0..1 is clamped, so −0.5 gives the rest frame and 1.5 the full one.
        QTest::newRow("below 0 clamps") << -0.5 << QRectF(630, 100, 180, 25);
        QTest::newRow("above 1 clamps") << 1.5 << QRectF(620, 100, 200, 33);
    }
    void frameAtProgress() {
        QFETCH(qreal, progress);
        QFETCH(QRectF, expected);
        QCOMPARE(frame(QRectF(0, 100, 1440, 900), NotchSize{180, 25}, progress), expected);
    }

    void hotZoneEdges_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        // Screen 0,0 1440x900; notch 180 x 25: x from 630 to 810, y from the top row to 25.
        QTest::newRow("middle") << QPointF(720, 10) << true;
        QTest::newRow("top row of the screen") << QPointF(720, 0) << true;
        // The zone reaches half a point above the screen's top but not a whole one: −0.5 counts,
        // −1 does not.
        QTest::newRow("just above the screen") << QPointF(720, -0.5) << true;
        QTest::newRow("one above the screen: upper edge") << QPointF(720, -1) << false;
        QTest::newRow("lower edge") << QPointF(720, 25) << true;
        QTest::newRow("below the lower edge") << QPointF(720, 25.5) << false;
        QTest::newRow("left edge") << QPointF(630, 10) << true;
        QTest::newRow("left of it") << QPointF(629.5, 10) << false;
        // The left edge is inside and the right edge outside, so 630 and 809 count and 810 does
        // not; the lower edge, 25, counts.
        QTest::newRow("right edge") << QPointF(810, 10) << false;
        QTest::newRow("last column before the right edge") << QPointF(809, 10) << true;
        // Inside the fully expanded pill (200 x 33) but outside the rest-size notch.
        QTest::newRow("in the expanded ear") << QPointF(625, 10) << false;
        // The zone is built from the rest-size notch alone, so points that only the expanded pill
        // covers stay outside.
        QTest::newRow("in the expanded lower part") << QPointF(720, 30) << false;
    }
    void hotZoneEdges() {
        QFETCH(QPointF, point);
        QFETCH(bool, inside);
        const QRectF zone = hotZone(QRectF(0, 0, 1440, 900), NotchSize{180, 25});
        QCOMPARE(hotZoneContains(zone, point), inside);
    }

    void pillPathAtRestAndFullHover() {
        const QSizeF size(200, 33);
        // Qt's y grows downwards: the lower edge, away from the screen's top, is y = 33.
        const QPainterPath rest = pillPath(size, 0);
        // At rest the outline starts on the lower edge, 9.5 in from the left, and the lower-left
        // point 0.5, 32.5 is not filled, while both upper corners are.
        QCOMPARE(rest.elementAt(0).x, 9.5);
        QCOMPARE(rest.elementAt(0).y, 33.0);
        // At rest the body is the whole width and the upper corners are square.
        QVERIFY(rest.contains(QPointF(0.5, 0.5)));
        QVERIFY(rest.contains(QPointF(199.5, 0.5)));
        QVERIFY(!rest.contains(QPointF(0.5, 32.5)));
        QCOMPARE(rest.boundingRect(), QRectF(0, 0, 200, 33));

        const QPainterPath full = pillPath(size, 1);
        // The lower ends sit at the view's lower corners...
        QCOMPARE(full.elementAt(0).x, 0.0);
        QCOMPARE(full.elementAt(0).y, 33.0);
        // The path ends where it began, at 0, 33, so the outline closes on the view's lower-left
        // corner.
        QCOMPARE(full.currentPosition(), QPointF(0, 33));
        // ...and the body is 10 in from each side above the flare.
        QVERIFY(!full.contains(QPointF(9.5, 5)));
        QVERIFY(full.contains(QPointF(10.5, 5)));
        QVERIFY(full.contains(QPointF(189.5, 5)));
        QVERIFY(!full.contains(QPointF(190.5, 5)));
        // The lower-right corner is searched for among all the elements, so only its presence is
        // checked, not its place in the path.
        bool reachesRightCorner = false;
        for (int k = 0; k < full.elementCount(); ++k)
            reachesRightCorner |= full.elementAt(k).x == 200.0 && full.elementAt(k).y == 33.0;
        QVERIFY(reachesRightCorner);
        QCOMPARE(full.boundingRect(), QRectF(0, 0, 200, 33));
    }

    void pillPathOfAnEmptyView_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("zero width") << QSizeF(0, 33);
        QTest::newRow("zero height") << QSizeF(200, 0);
        QTest::newRow("negative") << QSizeF(-5, 33);
    }
    void pillPathOfAnEmptyView() {
        QFETCH(QSizeF, size);
        // A view without a positive width and a positive height gives an empty path, here at
        // progress 0.5.
        QVERIFY(pillPath(size, 0.5).isEmpty());
    }

    void durations_data() {
        QTest::addColumn<qreal>("from");
        QTest::addColumn<qreal>("to");
        QTest::addColumn<double>("seconds");
        // A full expansion takes 0.5 s and a full collapse 0.44 s; partial moves scale with the
        // distance, so 0.5 to 1 takes 0.5 × 0.5 = 0.25 s.
        QTest::newRow("expand from rest") << 0.0 << 1.0 << 0.5;
        QTest::newRow("collapse from full") << 1.0 << 0.0 << 0.44;
        // Short moves are held to a floor. Collapses from 0.3 or 0.35 would scale to 0.132 or
        // 0.154 s but expect 0.16, and an expansion from 0.8 would scale to 0.1 but expects 0.17.
        QTest::newRow("expansion reversed at 0.3") << 0.3 << 0.0 << 0.16;
        QTest::newRow("collapse interrupted at 0.8") << 0.8 << 1.0 << 0.17;
        QTest::newRow("collapse from 0.35: the floor") << 0.35 << 0.0 << 0.16;
        QTest::newRow("expand from 0.5") << 0.5 << 1.0 << 0.25;
        QTest::newRow("expand 0.34: short") << 0.66 << 1.0 << 0.17;
    }
    void durations() {
        QFETCH(qreal, from);
        QFETCH(qreal, to);
        QFETCH(double, seconds);
        // The failure message prints the duration actually returned.
        QVERIFY2(near(hoverDuration(from, to), seconds), qPrintable(QString::number(hoverDuration(from, to))));
    }

    void easing() {
        // easedValue(from, to, u) gives from at u = 0 and to at u = 1; at u = 0.5 it gives the
        // midpoint, 0.2 + 0.8 / 2 = 0.6.
        QCOMPARE(easedValue(0.2, 1.0, 0), 0.2);
        QVERIFY(near(easedValue(0.2, 1.0, 0.5), 0.6));
        QCOMPARE(easedValue(0.2, 1.0, 1), 1.0);
        // A quarter of the way through a move from 1 to 0, less than a quarter of the distance is
        // covered, so the ease starts slowly.
        QVERIFY(easedValue(1.0, 0.0, 0.25) > 0.75);
        // Past the end stays at the target.
        QCOMPARE(easedValue(0.0, 1.0, 3), 1.0);
    }

    void content_data() {
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<qreal>("lift");
        // Without content the opacity equals the progress, and with content it stays 1. Padding
        // runs linearly from 12 to 22 and lift from 2 to 3, so at 0.5 they are 17 and 2.5.
        QTest::newRow("empty at rest: invisible") << false << 0.0 << 0.0 << 12.0 << 2.0;
        QTest::newRow("empty half hovered") << false << 0.5 << 0.5 << 17.0 << 2.5;
        QTest::newRow("empty hovered") << false << 1.0 << 1.0 << 22.0 << 3.0;
        QTest::newRow("content at rest: visible") << true << 0.0 << 1.0 << 12.0 << 2.0;
        QTest::newRow("content hovered") << true << 1.0 << 1.0 << 22.0 << 3.0;
    }
    void content() {
        QFETCH(bool, hasContent);
        QFETCH(qreal, progress);
        QFETCH(qreal, opacity);
        QFETCH(qreal, padding);
        QFETCH(qreal, lift);
        QCOMPARE(contentOpacity(hasContent, progress), opacity);
        QCOMPARE(contentPadding(progress), padding);
        QCOMPARE(contentLift(progress), lift);
    }

    void builtInScreenChoice_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<bool>>("builtIn");
        QTest::addColumn<QString>("chosen");
        // The first screen marked built-in wins, in list order. If none is marked the main screen
        // is used, and with no screens and no main screen nothing is returned.
        QTest::newRow("the built-in one") << QStringList{"HDMI-1", "eDP-1"} << QList<bool>{false, true} << "eDP-1";
        QTest::newRow("the first built-in one")
            << QStringList{"LVDS-1", "eDP-1"} << QList<bool>{true, true} << "LVDS-1";
        QTest::newRow("none built in: the main screen")
            << QStringList{"HDMI-1", "DP-2"} << QList<bool>{false, false} << "main";
        QTest::newRow("no screens listed: the main screen") << QStringList{} << QList<bool>{} << "main";
    }
    void builtInScreenChoice() {
        QFETCH(QStringList, names);
        QFETCH(QList<bool>, builtIn);
        QFETCH(QString, chosen);
        QList<ScreenInfo> listed;
        for (int k = 0; k < names.size(); ++k)
            listed.append(ScreenInfo{names[k], QRect(k * 1000, 0, 1000, 800), {}, builtIn[k], {}, {}});
        const ScreenInfo main{QStringLiteral("main"), QRect(0, 0, 1000, 800), {}, false, {}, {}};
        QCOMPARE(platform::Screens::chooseBuiltIn(listed, main)->name, chosen);
        QVERIFY(!platform::Screens::chooseBuiltIn({}, std::nullopt));
    }
};

QTEST_GUILESS_MAIN(tst_NotchGeometry)
#include "tst_NotchGeometry.moc"
