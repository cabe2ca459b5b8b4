/*
 * Checks how SettingsManager uses its store, here a MemoryUserDefaults that records each key
 * written. On first launch the missing keys are written before anything is read. Stored values are
 * coerced when read but left as they are in the store. Every setter writes even when the value is
 * unchanged, while the change signals fire only on real changes.
 */
#include "base/SettingsManager.h"

#include "MemoryUserDefaults.h"

#include <QSignalSpy>
#include <QTest>

class tst_SettingsManager : public QObject {
    Q_OBJECT
private slots:
    void firstLaunchWritesDefaultsBeforeReading() {
        MemoryUserDefaults defaults;
        SettingsManager settings(defaults);
        // On an empty store both keys are written, the replaceNotch key (which backs showNotch)
        // first, and then read back as true and 100.
        QCOMPARE(defaults.writes, (QStringList{"replaceNotch", "maxClipboardItems"}));
        QCOMPARE(settings.showNotch(), true);
        QCOMPARE(settings.maxClipboardItems(), 100);
    }

    void storedValuesAreReadAndNotRewritten_data() {
        QTest::addColumn<QVariant>("notch");
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<bool>("expectedNotch");
        QTest::addColumn<qint64>("expectedLimit");
        QTest::newRow("stored false") << QVariant(false) << QVariant(100) << false << qint64(100);
        // What an INI file gives back after a restart: text.
        QTest::newRow("false as text") << QVariant("false") << QVariant("40") << false << qint64(40);
        QTest::newRow("true as text") << QVariant("true") << QVariant("500") << true << qint64(500);
        // The limit is not clamped: values below the range, above it or negative come back exactly
        // as stored.
        QTest::newRow("out of range used as is") << QVariant(true) << QVariant(3) << true << qint64(3);
        QTest::newRow("above range used as is") << QVariant(true) << QVariant(9000) << true << qint64(9000);
        QTest::newRow("negative") << QVariant(true) << QVariant(-5) << true << qint64(-5);
        // Text is read for its leading number, skipping leading blanks, and reads 0 when there is
        // none. A fraction is truncated, so 12.9 reads 12.
        QTest::newRow("non-numeric limit reads 0") << QVariant(true) << QVariant("many") << true << qint64(0);
        QTest::newRow("leading number of text") << QVariant(true) << QVariant(" 70 items") << true << qint64(70);
        QTest::newRow("fraction truncated") << QVariant(true) << QVariant(12.9) << true << qint64(12);
        // The flag reading accepts more than true/false text: the number 0 reads false and the
        // text YES reads true.
        QTest::newRow("number as notch flag") << QVariant(0) << QVariant(100) << false << qint64(100);
        QTest::newRow("YES text") << QVariant("YES") << QVariant(100) << true << qint64(100);
    }

    void storedValuesAreReadAndNotRewritten() {
        QFETCH(QVariant, notch);
        QFETCH(QVariant, limit);
        QFETCH(bool, expectedNotch);
        QFETCH(qint64, expectedLimit);
        MemoryUserDefaults defaults;
        defaults.setValue("replaceNotch", notch);
        defaults.setValue("maxClipboardItems", limit);
        // Writes are cleared after seeding, so any write seen later must come from the
        // constructor.
        defaults.writes.clear();

        SettingsManager settings(defaults);
        QVERIFY(defaults.writes.isEmpty());
        QCOMPARE(settings.showNotch(), expectedNotch);
        QCOMPARE(settings.maxClipboardItems(), expectedLimit);
        // A value of another type is kept as it was.
        QCOMPARE(defaults.value("maxClipboardItems"), limit);
    }

    void everyAssignmentWrites() {
        MemoryUserDefaults defaults;
        SettingsManager settings(defaults);
        QSignalSpy limitChanged(&settings, &SettingsManager::maxClipboardItemsChanged);
        QSignalSpy notchChanged(&settings, &SettingsManager::showNotchChanged);
        defaults.writes.clear();

        // The write log counts all four assignments. The spies count only the 100-to-250 and
        // true-to-false changes, one each.
        settings.setMaxClipboardItems(100); // unchanged, still written
        settings.setMaxClipboardItems(250);
        settings.setShowNotch(true);
        settings.setShowNotch(false);
        QCOMPARE(defaults.writes,
                 (QStringList{"maxClipboardItems", "maxClipboardItems", "replaceNotch", "replaceNotch"}));
        QCOMPARE(defaults.integerValue("maxClipboardItems"), 250);
        QCOMPARE(defaults.boolValue("replaceNotch"), false);
        QCOMPARE(limitChanged.count(), 1);
        QCOMPARE(notchChanged.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsManager)
#include "tst_SettingsManager.moc"
