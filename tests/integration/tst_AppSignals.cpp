// The application itself, started as the user would start it: a termination signal ends it through the ordinary
// quit, so it exits normally with status 0 and its settings are on the disk.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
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
        const QString settingsFile = home.filePath("config/Stowly/Stowly.ini");

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(STOWLY_EXECUTABLE), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        // The settings file appears once the event loop runs, by then the signals are handled.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsFile), 20000);
        QCOMPARE(app.state(), QProcess::Running);

        ::kill(pid_t(app.processId()), signal);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QSettings stored(settingsFile, QSettings::IniFormat);
        QCOMPARE(stored.status(), QSettings::NoError);
        QCOMPARE(stored.value("maxClipboardItems").toInt(), 100);
    }
};

QTEST_GUILESS_MAIN(tst_AppSignals)
#include "tst_AppSignals.moc"
