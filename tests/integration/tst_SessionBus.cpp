#include "platform/linux/SessionBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QTemporaryDir>
#include <QTest>

// Without a session bus the process works without one and starts none: libdbus would otherwise launch a bus
// through dbus-launch (this desktop has a display and dbus-launch), and that bus would outlive the process.
class tst_SessionBus : public QObject {
    Q_OBJECT

private slots:
    void noBusIsStartedWhenNoneIsKnown() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));

        platform::linux_::avoidSessionBusAutolaunch();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(!bus.isConnected());
        QVERIFY(bus.lastError().isValid());
    }

    void aKnownBusIsLeftAlone() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        platform::linux_::avoidSessionBusAutolaunch();
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/run/user/1000/bus"));
    }
};

QTEST_GUILESS_MAIN(tst_SessionBus)
#include "tst_SessionBus.moc"
