/*
 * Tests ShelfFileListModel, which is given whole lists of ShelfFile through setFiles and must turn
 * each new list into row insertions, removals, moves and dataChanged signals rather than a reset.
 * Records are built from letters, so a before list and an after list can be written as short
 * strings like "ABC" and "CAB". QAbstractItemModelTester and persistent indexes check that each
 * file's row identity survives every change. Further tests cover in-place redraws when details
 * change, one-signal insertion of very long drops, the data roles, and sizeText's decimal units.
 */
#include "files/ShelfFileListModel.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records named by letters: the id and the path follow the letter, so "A" in two lists is the same record.
ShelfFile record(QChar letter, qint64 size = 100) {
    ShelfFile file;
    file.id = QUuid::createUuidV5(QUuid(), QString(letter));
    file.url = QUrl::fromLocalFile(QStringLiteral("/files/") + letter);
    file.name = QString(letter);
    file.size = size;
    return file;
}

// One record per character, in order, so "CBA" puts C in the top row.
QList<ShelfFile> records(const QString& letters) {
    QList<ShelfFile> list;
    for (QChar letter : letters)
        list.append(record(letter));
    return list;
}

// Reads the rows back through NameRole and joins them, so the shown order compares directly with a
// letters string; an empty model gives an empty string.
QString shown(const ShelfFileListModel& model) {
    QString letters;
    for (int row = 0; row < model.rowCount(); ++row)
        letters += model.index(row).data(ShelfFileListModel::NameRole).toString();
    return letters;
}

} // namespace

class tst_ShelfFileListModel : public QObject {
    Q_OBJECT
private slots:
    // Fixes the decimal point to "." so sizeText results such as "5.0 kB" do not depend on the
    // machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Every change reaches the view as row changes that keep each row's identity; never as a reset.
    void followsTheListRowByRow_data() {
        // inserted and removed count rows across all signals, while moved counts rowsMoved
        // signals. For example, "mixed" ABCDE to EXBD removes A and C (2 rows), inserts X (1 row)
        // and moves E to the top (1 signal), while B and D keep their order.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::newRow("dropped on top") << "A"
                                        << "BA" << 1 << 0 << 0;
        QTest::newRow("several dropped") << "A"
                                         << "CBA" << 2 << 0 << 0;
        QTest::newRow("one removed") << "ABC"
                                     << "AC" << 0 << 1 << 0;
        QTest::newRow("cleared") << "ABC"
                                 << "" << 0 << 3 << 0;
        QTest::newRow("a download written again moves up") << "ABC"
                                                           << "CAB" << 0 << 0 << 1;
        QTest::newRow("a new download pushes the oldest out") << "ABC"
                                                              << "DAB" << 1 << 1 << 0;
        QTest::newRow("the other list") << "AB"
                                        << "XYZ" << 3 << 2 << 0;
        QTest::newRow("mixed") << "ABCDE"
                               << "EXBD" << 1 << 2 << 1;
        QTest::newRow("unchanged") << "AB"
                                   << "AB" << 0 << 0 << 0;
        QTest::newRow("added at the bottom") << "AB"
                                             << "ABC" << 1 << 0 << 0;
        QTest::newRow("ends kept, middle replaced") << "ABCDE"
                                                    << "AXYE" << 2 << 3 << 0;
        QTest::newRow("reversed") << "ABC"
                                  << "CBA" << 0 << 0 << 2;
    }
    void followsTheListRowByRow() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        ShelfFileListModel model;
        // With QtTest reporting, any signal sequence that leaves the model inconsistent fails this
        // test row.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFiles(records(before));
        // A persistent index on every row that stays: it must follow its file wherever it goes.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(QPersistentModelIndex(model.index(row)));

        // Rows are counted, not signals, because a single rowsInserted can span several rows;
        // "several dropped" expects 2 rows however they arrive.
        int insertedRows = 0;
        int removedRows = 0;
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) { insertedRows += last - first + 1; });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex&, int first, int last) { removedRows += last - first + 1; });
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Records that only change position are otherwise identical, so no row may be redrawn.
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        // countChanged must fire exactly once when the length differs and never otherwise; ABC to
        // DAB keeps three rows, so it stays silent there.
        QSignalSpy count(&model, &ShelfFileListModel::countChanged);

        model.setFiles(records(after));
        QCOMPARE(shown(model), after);
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(removedRows, removed);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(redrawn.size(), 0);
        QCOMPARE(count.size(), before.size() == after.size() ? 0 : 1);
        // kept was filled row by row from the before list, so kept[i] belongs to before[i]. A
        // surviving letter's index must still name its own file, and a removed one's must become
        // invalid.
        for (int i = 0; i < kept.size(); ++i) {
            const QChar letter = before.at(i);
            if (after.contains(letter)) {
                QVERIFY(kept[i].isValid());
                QCOMPARE(kept[i].data(ShelfFileListModel::NameRole).toString(), QString(letter));
            } else {
                QVERIFY(!kept[i].isValid());
            }
        }
    }

    // A download still being written keeps its tile and shows its new size; the time alone changes nothing drawn.
    void rereadFileRedrawsInPlace() {
        ShelfFileListModel model;
        model.setFiles({record('A', 10), record('B', 10)});
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        // Same id, url, name and size with only a new timestamp, so nothing drawn differs.
        ShelfFile later = record('B', 10);
        later.timestamp = QDateTime::currentDateTimeUtc();
        model.setFiles({record('A', 10), later});
        QCOMPARE(redrawn.size(), 0);
        // Size 10 to 5000 redraws only row 1, which then reads 5000 / 1000 = "5.0 kB".
        model.setFiles({record('A', 10), record('B', 5000)});
        QCOMPARE(redrawn.size(), 1);
        QCOMPARE(redrawn.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data(ShelfFileListModel::SizeTextRole).toString(), QStringLiteral("5.0 kB"));
    }

    // A drop of many files on top of many is one insertion of all of them, whatever the lengths; a record whose
    // details were read later is redrawn in place, and shows no size until then.
    void largeDropOnTopIsOneInsertion() {
        // createUuid gives fresh ids on every call, so the dropped list shares no record with the
        // shelf. Names come from the url's file name, e.g. "new0".
        const auto many = [](int count, const QString& prefix) {
            QList<ShelfFile> list;
            list.reserve(count);
            for (int i = 0; i < count; ++i) {
                ShelfFile file;
                file.id = QUuid::createUuid();
                file.url = QUrl::fromLocalFile(QStringLiteral("/files/") + prefix + QString::number(i));
                file.name = file.url.fileName();
                file.size = 100;
                list.append(file);
            }
            return list;
        };
        ShelfFileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<ShelfFile> shelf = many(100000, QStringLiteral("old"));
        model.setFiles(shelf);
        // The old top row must end up at 100000, pushed down by the single insertion, with no move
        // signal.
        const QPersistentModelIndex oldTop(model.index(0));
        QList<ShelfFile> dropped = many(100000, QStringLiteral("new"));
        // With details pending, SizeTextRole is empty rather than "0 bytes", as the check on row 0
        // shows.
        for (ShelfFile& file : dropped) {
            file.size = 0;
            file.detailsPending = true;
        }

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        model.setFiles(dropped + shelf);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 99999);
        QCOMPARE(removed.size() + moved.size() + redrawn.size(), 0);
        QCOMPARE(oldTop.row(), 100000);
        QCOMPARE(model.index(0).data(ShelfFileListModel::NameRole).toString(), QStringLiteral("new0"));
        QCOMPARE(model.index(0).data(ShelfFileListModel::SizeTextRole).toString(), QString());
        QCOMPARE(model.index(100000).data(ShelfFileListModel::SizeTextRole).toString(), QStringLiteral("100 bytes"));

        // Clearing detailsPending on row 7 alone must give one dataChanged for that row and no new
        // insertion; its size of 0 then shows as "0 bytes".
        QList<ShelfFile> read = dropped + shelf;
        read[7].detailsPending = false;
        model.setFiles(read);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(redrawn.size(), 1);
        QCOMPARE(redrawn.first().at(0).toModelIndex().row(), 7);
        QCOMPARE(model.index(7).data(ShelfFileListModel::SizeTextRole).toString(), QStringLiteral("0 bytes"));
    }

    // IdRole gives the uuid without braces in upper case. file(id) looks a record up by id and
    // gives an empty result for an id not in the list.
    void roles() {
        ShelfFileListModel model;
        ShelfFile file = record('A', 1);
        file.icon = QImage(80, 80, QImage::Format_ARGB32);
        file.icon.fill(Qt::red);
        model.setFiles({file});
        const QModelIndex row = model.index(0);
        QCOMPARE(row.data(ShelfFileListModel::IdRole).toString(), file.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(row.data(ShelfFileListModel::UrlRole).toUrl(), file.url);
        QCOMPARE(row.data(ShelfFileListModel::NameRole).toString(), QStringLiteral("A"));
        QCOMPARE(row.data(ShelfFileListModel::IconRole).value<QImage>(), file.icon);
        QCOMPARE(row.data(ShelfFileListModel::SizeTextRole).toString(), QStringLiteral("1 byte"));
        QCOMPARE(model.file(file.id)->url, file.url);
        QVERIFY(!model.file(QUuid::createUuid()));
    }

    // Units step by 1000 with one decimal digit, rounded on the shown digit. 999949 bytes is
    // 999.949 kB, which shows as 999.9 kB. 999950 bytes would round to 1000.0 kB and so shows as
    // 1.0 MB. The largest qint64, about 9.22e18, gives 9.2 EB. 1 takes the singular "byte".
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreadable") << qint64(0) << "0 bytes";
        QTest::newRow("one") << qint64(1) << "1 byte";
        QTest::newRow("under a kilobyte") << qint64(999) << "999 bytes";
        QTest::newRow("a kilobyte is a thousand") << qint64(1000) << "1.0 kB";
        QTest::newRow("not 1024") << qint64(1024) << "1.0 kB";
        QTest::newRow("fraction") << qint64(1550) << "1.6 kB";
        QTest::newRow("just under a megabyte") << qint64(999'949) << "999.9 kB";
        QTest::newRow("rounds up into megabytes") << qint64(999'950) << "1.0 MB";
        QTest::newRow("megabytes") << qint64(2'500'000) << "2.5 MB";
        QTest::newRow("gigabytes") << qint64(4'700'000'000) << "4.7 GB";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9.2 EB";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ShelfFileListModel::sizeText(bytes), text);
    }
};

QTEST_GUILESS_MAIN(tst_ShelfFileListModel)
#include "tst_ShelfFileListModel.moc"
