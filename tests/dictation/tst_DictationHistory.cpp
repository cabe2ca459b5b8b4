#include "dictation/DictationManager.h"

#include "base/RecordCoding.h"

#include "DictationWorld.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray storedHistory = R"([
 {"id":"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F","text":"Second thought","timestamp":787654321.123456,
  "duration":2.5,"model":"base.en"},
 {"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","text":"First \u00e9 line\nwith a break","timestamp":787650000.5,
  "duration":0,"model":"base.en","extra":"ignored"}
])";

QJsonArray storedArray(const MemoryUserDefaults& defaults) {
    return QJsonDocument::fromJson(defaults.value(DictationManager::historyKey).toByteArray()).array();
}

} // namespace

class tst_DictationHistory : public QObject {
    Q_OBJECT

private slots:
    void firstStartWritesTheSwitchDefaults() {
        DictationWorld world;
        for (const QString& key :
             {DictationManager::autoPasteKey, DictationManager::restoreClipboardKey, DictationManager::smartVoiceKey})
            QCOMPARE(world.defaults.value(key), QVariant(true));
        QVERIFY(world.dictation->autoPaste() && world.dictation->restoreClipboard() &&
                world.dictation->smartVoiceEnabled());
        QVERIFY(world.dictation->items().isEmpty());
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
    }

    void storedSwitchesAreReadAndEveryAssignmentIsWritten() {
        DictationWorld world(false);
        world.defaults.setValue(DictationManager::autoPasteKey, false);
        // Not a Boolean: read by the store's own conversion, and not rewritten because it is present.
        world.defaults.setValue(DictationManager::smartVoiceKey, QStringLiteral("no"));
        world.defaults.writes.clear();
        world.make();
        QCOMPARE(world.defaults.writes, QStringList{DictationManager::restoreClipboardKey});
        QCOMPARE(world.dictation->autoPaste(), false);
        QCOMPARE(world.dictation->restoreClipboard(), true);
        QCOMPARE(world.dictation->smartVoiceEnabled(), false);
        QCOMPARE(world.defaults.value(DictationManager::smartVoiceKey), QVariant(QStringLiteral("no")));

        QSignalSpy changed(world.dictation.get(), &DictationManager::smartVoiceEnabledChanged);
        world.dictation->setSmartVoiceEnabled(false);
        QCOMPARE(world.defaults.value(DictationManager::smartVoiceKey), QVariant(false));
        QCOMPARE(changed.count(), 0);
        world.dictation->setAutoPaste(true);
        world.dictation->setRestoreClipboard(false);
        QCOMPARE(world.defaults.value(DictationManager::autoPasteKey), QVariant(true));
        QCOMPARE(world.defaults.value(DictationManager::restoreClipboardKey), QVariant(false));
    }

    void aStoredHistoryReadsBackUnchanged() {
        DictationWorld world(false);
        world.defaults.setValue(DictationManager::historyKey, storedHistory);
        world.make();
        const auto& items = world.dictation->items();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, QUuid::fromString(QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F")));
        QCOMPARE(items[0].timestamp, 787654321.123456);
        QCOMPARE(items[0].duration, 2.5);
        QCOMPARE(items[1].text, QStringLiteral("First \u00e9 line\nwith a break"));
        QCOMPARE(items[1].date(), QDateTime(QDate(2025, 12, 17), QTime(7, 40, 0, 500), Qt::UTC));
        QCOMPARE(items[1].model, QStringLiteral("base.en"));
        QVERIFY(!world.defaults.contains(DictationManager::unreadableHistoryKey));

        world.dictation->saveHistory();
        const QJsonArray saved = storedArray(world.defaults);
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].toObject().value("id").toString(), QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
        QCOMPARE(saved[0].toObject().value("timestamp").toDouble(), 787654321.123456);
        QCOMPARE(saved[1].toObject().keys(), (QStringList{"duration", "id", "model", "text", "timestamp"}));
        // A later start reads what was saved exactly as the first did.
        DictationWorld again(false);
        again.defaults.setValue(DictationManager::historyKey, world.defaults.value(DictationManager::historyKey));
        again.make();
        QCOMPARE(again.dictation->items(), items);
    }

    void theHistoryKeepsTheHundredNewest() {
        DictationWorld world;
        QAbstractItemModelTester tester(world.dictation->historyModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 1; i <= 101; ++i) {
            world.clock.advance(1);
            world.dictation->addHistoryItem(QStringLiteral("dictation %1").arg(i), i * 0.5);
        }
        const auto& items = world.dictation->items();
        QCOMPARE(items.size(), 100);
        QCOMPARE(items.first().text, QStringLiteral("dictation 101"));
        QCOMPARE(items.first().duration, 50.5);
        QCOMPARE(items.first().date(), world.clock.now());
        QCOMPARE(items.first().model, QStringLiteral("base.en"));
        QCOMPARE(items.last().text, QStringLiteral("dictation 2"));
        const QJsonArray saved = storedArray(world.defaults);
        QCOMPARE(saved.size(), 100);
        QCOMPARE(saved.last().toObject().value("text").toString(), QStringLiteral("dictation 2"));
        QCOMPARE(world.dictation->historyModel()->rowCount(), 100);
        QCOMPARE(world.dictation->historyModel()->index(0).data(DictationHistoryModel::TextRole),
                 QVariant(QStringLiteral("dictation 101")));
    }

    void damagedEntriesAreDroppedAndTheStoredValueIsKeptAside_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("kept");
        const QByteArray good = R"({"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","text":"kept","timestamp":1,)"
                                R"("duration":1,"model":"base.en"})";
        QTest::newRow("entry without model")
            << QByteArray("[" + good +
                          R"(,{"id":"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F","text":"x","timestamp":1,)"
                          R"("duration":1}])")
            << QStringList{"kept"};
        QTest::newRow("timestamp as text")
            << QByteArray(R"([{"id":"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F","text":"x","timestamp":"1",)"
                          R"("duration":1,"model":"base.en"},)" +
                          good + "]")
            << QStringList{"kept"};
        QTest::newRow("id that is no UUID")
            << QByteArray(R"([{"id":"not-a-uuid","text":"x","timestamp":1,"duration":1,"model":"base.en"},)" + good +
                          "]")
            << QStringList{"kept"};
        QTest::newRow("entry that is no object") << QByteArray("[" + good + ",42]") << QStringList{"kept"};
        QTest::newRow("not an array") << QByteArray(good) << QStringList{};
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << QStringList{};
    }
    void damagedEntriesAreDroppedAndTheStoredValueIsKeptAside() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, kept);
        DictationWorld world(false);
        world.defaults.setValue(DictationManager::historyKey, stored);
        world.make();
        QStringList texts;
        for (const DictationItem& item : world.dictation->items())
            texts.append(item.text);
        QCOMPARE(texts, kept);
        QCOMPARE(world.defaults.value(DictationManager::unreadableHistoryKey), QVariant(stored));

        // The next save writes only what could be read; the damaged original survives beside it, once.
        world.dictation->addHistoryItem(QStringLiteral("new"), 1);
        QCOMPARE(storedArray(world.defaults).size(), kept.size() + 1);
        QCOMPARE(world.defaults.value(DictationManager::unreadableHistoryKey), QVariant(stored));
        DictationWorld later(false);
        later.defaults.setValue(DictationManager::historyKey, stored);
        later.defaults.setValue(DictationManager::unreadableHistoryKey, stored);
        later.make();
        QVERIFY(!later.defaults.contains(DictationManager::unreadableHistoryKey + ".2"));
    }

    void removeAndClearRewriteTheStoredArray() {
        DictationWorld world(false);
        world.defaults.setValue(DictationManager::historyKey, storedHistory);
        world.make();
        QAbstractItemModelTester tester(world.dictation->historyModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        world.defaults.writes.clear();
        world.dictation->removeItem(QUuid::createUuid());
        QCOMPARE(world.dictation->items().size(), 2);
        QCOMPARE(world.defaults.writes, QStringList{DictationManager::historyKey});

        world.dictation->removeItem(QStringLiteral("6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F"));
        QCOMPARE(world.dictation->items().size(), 1);
        QCOMPARE(storedArray(world.defaults).size(), 1);

        world.dictation->clearHistory();
        QVERIFY(world.dictation->items().isEmpty());
        QCOMPARE(world.defaults.value(DictationManager::historyKey).toByteArray(), QByteArray("[]"));
    }

    void aCopiedEntryIsNotCapturedAndTheStatusReturnsToIdle() {
        DictationWorld world;
        world.manager.startMonitoring();
        world.dictation->addHistoryItem(QStringLiteral("dictated words"), 1);
        const QString id = uuidString(world.dictation->items().first().id);
        world.clock.advance(0.5);

        world.dictation->copyItem(id);
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>(QStringLiteral("dictated words")));
        QVERIFY(world.pasteboard.contents().data.isEmpty() && world.pasteboard.contents().fileURLs.isEmpty());
        QCOMPARE(world.dictation->status(), DictationStatus::copied);
        world.clock.advance(0.99);
        QCOMPARE(world.dictation->status(), DictationStatus::copied);
        world.clock.advance(0.02);
        QCOMPARE(world.dictation->status(), DictationStatus::idle);
        QVERIFY(world.manager.items().isEmpty());
    }

    void aDictationBegunBeforeTheResetKeepsItsStatus() {
        DictationWorld world;
        world.permissions.answerAtOnce = false;
        world.dictation->addHistoryItem(QStringLiteral("words"), 1);
        world.dictation->copyItem(world.dictation->items().first());
        world.clock.advance(0.5);
        world.dictation->beginDictation();
        world.clock.advance(1);
        QCOMPARE(world.dictation->status(), DictationStatus::requestingMicrophone);
    }
};

QTEST_GUILESS_MAIN(tst_DictationHistory)
#include "tst_DictationHistory.moc"
