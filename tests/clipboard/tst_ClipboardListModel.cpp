#include "clipboard/ClipboardListModel.h"

#include "clipboard/ClipboardManager.h"
#include "base/SettingsManager.h"

#include "ClipboardWorld.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class tst_ClipboardListModel : public QObject {
    Q_OBJECT

    struct World : ClipboardWorld {
        ClipboardListModel model;
        QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

        World() { model.setManager(&manager); }
        QUuid add(const QString& text, const QString& source = QString()) {
            clock.advance(1);
            return manager
                .addItem(ClipboardContent::fromText(text), source.isEmpty() ? std::nullopt : std::optional(source))
                .id;
        }
        QStringList rows() const {
            QStringList texts;
            for (int i = 0; i < model.rowCount(); ++i)
                texts.append(model.index(i).data(ClipboardListModel::PreviewRole).toString());
            return texts;
        }
    };

private slots:
    void pinnedEntriesComeFirstAndTheSearchFilters() {
        World world;
        const QUuid oldest = world.add("oldest note", "Mail");
        world.add("middle");
        world.add("newest note");
        QCOMPARE(world.rows(), (QStringList{"newest note", "middle", "oldest note"}));

        world.manager.togglePin(oldest);
        QCOMPARE(world.rows(), (QStringList{"oldest note", "newest note", "middle"}));
        QCOMPARE(world.model.index(0).data(ClipboardListModel::PinnedRole).toBool(), true);
        QCOMPARE(world.model.index(0).data(ClipboardListModel::SymbolRole).toString(), QStringLiteral("pin.fill"));

        world.manager.setSearchQuery(QStringLiteral("NOTE"));
        QCOMPARE(world.rows(), (QStringList{"oldest note", "newest note"}));
        world.manager.setSearchQuery(QStringLiteral("mail"));
        QCOMPARE(world.rows(), QStringList{"oldest note"});
        world.manager.setSearchQuery(QStringLiteral("nothing like it"));
        QCOMPARE(world.model.rowCount(), 0);
        QCOMPARE(world.model.property("count").toInt(), 0);
        world.manager.setSearchQuery(QStringLiteral("   "));
        QCOMPARE(world.rows().size(), 3);

        // Unpinned again, the entry goes back to its place in the history order.
        world.manager.togglePin(oldest);
        QCOMPARE(world.rows(), (QStringList{"newest note", "middle", "oldest note"}));
    }

    void aRowKeepsItsIdentityWhenItsEntryMoves() {
        World world;
        const QUuid a = world.add("a");
        world.add("b");
        world.add("c");
        const QPersistentModelIndex rowOfA = world.model.index(2);
        QSignalSpy moved(&world.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&world.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&world.model, &QAbstractItemModel::rowsRemoved);

        world.clock.advance(1);
        QVERIFY(world.manager.copyToPasteboard(*world.manager.item(a)));
        QCOMPARE(world.rows(), (QStringList{"a", "c", "b"}));
        QCOMPARE(rowOfA.row(), 0);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);

        world.manager.remove(a);
        QCOMPARE(world.rows(), (QStringList{"c", "b"}));
        QCOMPARE(removed.count(), 1);
        world.manager.clearAll();
        QCOMPARE(world.model.rowCount(), 0);
    }

    // A row is announced as changed only when what it shows changed. Entries arriving above it or leaving beside it
    // redraw none of the others; pinning an entry that keeps its place, or copying it again from another
    // application, redraws that row alone. The ages, refreshed for every row on their own, are no such change.
    void aRowIsRedrawnOnlyWhenItsEntryChanged() {
        World world;
        world.add("a");
        world.add("b", "Mail");
        QList<int> redrawn;
        connect(&world.model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                    if (roles == QList<int>{ClipboardListModel::AgeTextRole})
                        return;
                    for (int row = first.row(); row <= last.row(); ++row)
                        redrawn.append(row);
                });

        const QUuid c = world.add("c");
        QCOMPARE(world.rows(), (QStringList{"c", "b", "a"}));
        world.manager.remove(world.manager.items().last().id);
        QCOMPARE(world.rows(), (QStringList{"c", "b"}));
        QCOMPARE(redrawn, QList<int>());

        world.manager.togglePin(c);
        QCOMPARE(world.rows(), (QStringList{"c", "b"}));
        QCOMPARE(redrawn, QList<int>{0});
        QCOMPARE(world.model.index(0).data(ClipboardListModel::SymbolRole).toString(), QStringLiteral("pin.fill"));

        redrawn.clear();
        world.add("b", "Notes");
        QCOMPARE(world.rows(), (QStringList{"c", "b"}));
        QCOMPARE(redrawn, QList<int>{1});
        QCOMPARE(world.model.index(1).data(ClipboardListModel::SourceAppRole).toString(), QStringLiteral("Notes"));
    }

    void rowsFollowEveryKindOfChange() {
        // The tester checks every signal the model sends along the way.
        World world;
        QList<QUuid> ids;
        for (int i = 0; i < 12; ++i)
            ids.append(world.add(QStringLiteral("entry %1").arg(i), i % 2 ? "Odd" : "Even"));
        world.manager.togglePin(ids[3]);
        world.manager.togglePin(ids[7]);
        world.manager.setSearchQuery(QStringLiteral("odd"));
        world.add("entry 3", "Odd"); // promotes
        world.manager.setSearchQuery(QString());
        world.settings.setMaxClipboardItems(5);
        world.add("trimmer");
        QCOMPARE(world.rows(), (QStringList{"entry 3", "entry 7", "trimmer", "entry 11", "entry 10"}));
        world.manager.remove(ids[7]);
        QCOMPARE(world.rows(), (QStringList{"entry 3", "trimmer", "entry 11", "entry 10"}));
    }

    void rolesOfARow() {
        World world;
        world.manager.addItem(ClipboardContent::fromImage(QImage(400, 300, QImage::Format_RGB32)), QString("Paint"));
        const QModelIndex row = world.model.index(0);
        QCOMPARE(row.data(ClipboardListModel::KindRole).toInt(), int(ClipboardContent::Kind::Image));
        QVERIFY(row.data(ClipboardListModel::IsImageRole).toBool());
        QCOMPARE(row.data(ClipboardListModel::SymbolRole).toString(), QStringLiteral("photo"));
        QCOMPARE(row.data(ClipboardListModel::SourceAppRole).toString(), QStringLiteral("Paint"));
        QCOMPARE(row.data(ClipboardListModel::AgeTextRole).toString(), QStringLiteral("now"));
        QCOMPARE(row.data(ClipboardListModel::ThumbnailRole).value<QImage>().height(),
                 ClipboardListModel::thumbnailPixelHeight);
        QCOMPARE(row.data(ClipboardListModel::IdRole).toString(),
                 world.manager.items()[0].id.toString(QUuid::WithoutBraces).toUpper());

        // Ages are worked out when asked, as a redraw does.
        world.clock.advance(42);
        QCOMPARE(row.data(ClipboardListModel::AgeTextRole).toString(), QStringLiteral("42s"));
        QSignalSpy changed(&world.model, &QAbstractItemModel::dataChanged);
        world.model.refreshAges();
        QCOMPARE(changed.count(), 1);

        world.manager.addItem(ClipboardContent::fromText(QStringLiteral("caption")), QString("Paint"));
        QVERIFY(!world.model.index(0).data(ClipboardListModel::IsImageRole).toBool());
    }

    void shortAgeText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("future") << -30.0 << "now";
        QTest::newRow("0") << 0.0 << "now";
        QTest::newRow("4.9") << 4.9 << "now";
        QTest::newRow("5") << 5.0 << "5s";
        QTest::newRow("59.9") << 59.9 << "59s";
        QTest::newRow("60") << 60.0 << "1m";
        QTest::newRow("450") << 450.0 << "7m";
        QTest::newRow("3599") << 3599.0 << "59m";
        QTest::newRow("3600") << 3600.0 << "1h";
        QTest::newRow("49 hours") << 49.0 * 3600 << "49h";
    }

    void shortAgeText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        const QDateTime then(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(ClipboardListModel::shortAgeText(then, then.addMSecs(qint64(seconds * 1000))), text);
    }

    void kindSymbol_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("text") << int(ClipboardContent::Kind::Text) << false << "doc.text";
        QTest::newRow("image") << int(ClipboardContent::Kind::Image) << false << "photo";
        QTest::newRow("file") << int(ClipboardContent::Kind::FileURL) << false << "doc";
        QTest::newRow("rich text") << int(ClipboardContent::Kind::RTF) << false << "doc.richtext";
        QTest::newRow("pinned image") << int(ClipboardContent::Kind::Image) << true << "pin.fill";
    }

    void kindSymbol() {
        QFETCH(int, kind);
        QFETCH(bool, pinned);
        QFETCH(QString, symbol);
        QCOMPARE(ClipboardListModel::kindSymbol(ClipboardContent::Kind(kind), pinned), symbol);
    }
};

QTEST_MAIN(tst_ClipboardListModel)
#include "tst_ClipboardListModel.moc"
