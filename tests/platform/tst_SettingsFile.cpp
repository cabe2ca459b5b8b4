// The settings in the real store: what a later start of the program reads back from it, and what it makes of a
// settings file of earlier versions written by hand.
#include "base/SettingsManager.h"

#include "FakeClock.h"
#include "platform/linux/SqliteUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::linux_::SqliteUserDefaults;

// Each test builds the real store and SettingsManager over it, then reads the values back through
// a new pair.
class tst_SettingsFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts folders made inside m_dir, so each data row gets a store of its own.
    int m_folders = 0;

    QString newFolder() { return m_dir.filePath(QStringLiteral("config-%1").arg(++m_folders)); }

private slots:
    void valuesSurviveARestart_data() {
        QTest::addColumn<bool>("notch");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("defaults") << true << qint64(100);
        QTest::newRow("notch off") << false << qint64(100);
        QTest::newRow("largest offered") << true << qint64(500);
        // -7 must come back as -7: neither storing nor reading clamps to the offered range.
        QTest::newRow("outside the offered range") << false << qint64(-7);
        // 5000000000 is larger than a 32-bit int can hold, so it checks that the full 64-bit value
        // survives.
        QTest::newRow("beyond 32 bits") << true << qint64(5000000000);
    }

    void valuesSurviveARestart() {
        QFETCH(bool, notch);
        QFETCH(qint64, limit);
        const QString folder = newFolder();
        FakeClock clock;
        {
            SqliteUserDefaults defaults(folder, clock);
            SettingsManager settings(defaults);
            settings.setShowNotch(notch);
            settings.setMaxClipboardItems(limit);
        }
        SqliteUserDefaults defaults(folder, clock);
        SettingsManager settings(defaults);
        QCOMPARE(settings.showNotch(), notch);
        QCOMPARE(settings.maxClipboardItems(), limit);
    }

    // Values put into the old settings file by hand (or by another program) read with the store's ordinary
    // conversions once taken over.
    void handWrittenValues_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("notch");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("numbers as flags")
            << QByteArray("replaceNotch=0\nmaxClipboardItems=40\n") << false << qint64(40);
        // "YES" reads as true, and "70 items" reads as 70: the leading number is taken.
        QTest::newRow("yes and a number with text")
            << QByteArray("replaceNotch=YES\nmaxClipboardItems=70 items\n") << true << qint64(70);
        // A value with no leading number reads as 0, and "no" reads as false.
        QTest::newRow("not a number") << QByteArray("replaceNotch=no\nmaxClipboardItems=many\n") << false << qint64(0);
        // 12.9 is cut down to 12, not rounded.
        QTest::newRow("a fraction") << QByteArray("replaceNotch=1\nmaxClipboardItems=12.9\n") << true << qint64(12);
        QTest::newRow("empty values") << QByteArray("replaceNotch=\nmaxClipboardItems=\n") << false << qint64(0);
    }

    void handWrittenValues() {
        QFETCH(QByteArray, lines);
        QFETCH(bool, notch);
        QFETCH(qint64, limit);
        const QString folder = newFolder();
        QVERIFY(QDir().mkpath(folder));
        // Only the old ini file is written and no store file exists, so the store takes it over
        // when it starts.
        QFile out(QDir(folder).filePath(SqliteUserDefaults::iniFileName));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The keys go under the [General] section header.
        out.write("[General]\n" + lines);
        out.close();

        FakeClock clock;
        SqliteUserDefaults defaults(folder, clock);
        SettingsManager settings(defaults);
        QCOMPARE(settings.showNotch(), notch);
        QCOMPARE(settings.maxClipboardItems(), limit);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_SettingsFile.moc"
