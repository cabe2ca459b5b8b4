/*
 * Tests for ScreenshotListModel's two static text helpers (a screenshot's age, the count line) and
 * for how its rows track a ScreenshotManager built by ScreenshotWorld. The data-driven cases pin
 * each boundary of the text rules. followsTheList attaches a QAbstractItemModelTester, then checks
 * row order, insert and remove positions, and that no dataChanged is emitted.
 */
#include "files/ScreenshotListModel.h"

#include "ScreenshotWorld.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class tst_ScreenshotListModel : public QObject {
    Q_OBJECT

    QStringList rowNames(const ScreenshotListModel& model) {
        // Names are kept in row order, unsorted, so the comparisons also check that rows run
        // newest first.
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.data(model.index(row), ScreenshotListModel::UrlRole).toUrl().fileName());
        return names;
    }

private slots:
    // Seconds round down within each unit: 59.9 s gives "59s ago", and each unit starts exactly at
    // its threshold. Anything under 5 s, or in the future, reads "now".
    void ageText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("just now") << 0.0 << "now";
        QTest::newRow("4.9 s") << 4.9 << "now";
        QTest::newRow("5 s") << 5.0 << "5s ago";
        QTest::newRow("59.9 s") << 59.9 << "59s ago";
        QTest::newRow("60 s") << 60.0 << "1m ago";
        QTest::newRow("a second short of an hour") << 3599.0 << "59m ago";
        QTest::newRow("an hour") << 3600.0 << "1h ago";
        QTest::newRow("a second short of a day") << 86399.0 << "23h ago";
        QTest::newRow("a day") << 86400.0 << "1d ago";
        QTest::newRow("400 days") << 400 * 86400.0 + 5 << "400d ago";
        QTest::newRow("10 s ahead") << -10.0 << "now";
    }
    void ageText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // A fixed UTC moment keeps the result independent of the real clock and the local time
        // zone.
        const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
        // Seconds become milliseconds before now: 4.9 gives 4900 ms earlier, and -10 gives a
        // moment 10 s after now.
        QCOMPARE(ScreenshotListModel::ageText(now.addMSecs(qint64(-seconds * 1000)), now), text);
    }

    void countText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Only a count of exactly 1 takes the singular; 0 takes the plural.
        QTest::newRow("none") << 0 << "0 screenshots";
        QTest::newRow("one") << 1 << "1 screenshot";
        QTest::newRow("two") << 2 << "2 screenshots";
        QTest::newRow("twenty-one") << 21 << "21 screenshots";
    }
    void countText() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(ScreenshotListModel::countText(count), text);
    }

    // The rows follow the list through arrivals, removals and a clear, one row at a time.
    void followsTheList() {
        ScreenshotWorld w;
        // Files 000 to 003 are written oldest first, so the rows list them newest first.
        w.folder.writeInOrder(ScreenshotFolder::numbered(4));
        ScreenshotManager& manager = w.start();
        ScreenshotListModel model;
        // The tester checks every change the model signals from here on, including the fill done
        // by setManager.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setManager(&manager);
        QCOMPARE(rowNames(model),
                 QStringList({"Screenshot 003.png", "Screenshot 002.png", "Screenshot 001.png", "Screenshot 000.png"}));
        QCOMPARE(model.countText(), QStringLiteral("4 screenshots"));

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // A screenshot's tile never changes while it stays: the rows around an arrival or a removal are not redrawn
        // (a redraw would also work out their age anew).
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        w.folder.writeImage(QStringLiteral("Screenshot new.png"));
        w.change();
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row, so the arrival goes in on top.
        QCOMPARE(inserted.first().at(1).toInt(), 0);

        // After the arrival the items run new, 003, 002, 001, 000, so index 2 is "Screenshot
        // 002.png" and its row 2 is removed.
        manager.remove(manager.items().at(2));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 2);
        QCOMPARE(rowNames(model),
                 QStringList({"Screenshot new.png", "Screenshot 003.png", "Screenshot 001.png", "Screenshot 000.png"}));
        QCOMPARE(redrawn.size(), 0);
        // The age is worked out on the clock when a tile asks for it.
        w.clock.advance(90);
        // 90 s rounds down to whole minutes, giving "1m ago".
        QCOMPARE(model.data(model.index(0), ScreenshotListModel::AgeTextRole).toString(), QStringLiteral("1m ago"));

        manager.clearAll();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.countText(), QStringLiteral("0 screenshots"));
    }
};

QTEST_GUILESS_MAIN(tst_ScreenshotListModel)
#include "tst_ScreenshotListModel.moc"
