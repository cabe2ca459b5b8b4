// The application itself, started as the user would start it: a termination signal ends it through the ordinary
// quit, so it exits normally with status 0 and its settings are on the disk.
#include "FakeClock.h"
#include "platform/linux/SqliteUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class tst_AppSignals : public QObject {
    Q_OBJECT
private slots:
    void aSignalQuitsNormally_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void aSignalQuitsNormally() {
        QFETCH(int, signal);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        const QString settingsFolder = home.filePath("config/Stowly");
        const QString settingsFile = settingsFolder + "/" + platform::linux_::SqliteUserDefaults::storeFileName;

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(STOWLY_EXECUTABLE), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        // The settings file appears once the store opens, after the signals are handled.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsFile), 20000);
        QCOMPARE(app.state(), QProcess::Running);

        ::kill(pid_t(app.processId()), signal);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        FakeClock clock;
        platform::linux_::SqliteUserDefaults stored(settingsFolder, clock);
        QCOMPARE(stored.integerValue("maxClipboardItems"), 100);
    }
};

QTEST_GUILESS_MAIN(tst_AppSignals)
#include "tst_AppSignals.moc"
