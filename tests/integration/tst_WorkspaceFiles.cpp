/*
 * Tests X11Workspace's opening and revealing of files against the real desktop services, with two
 * recorders standing in for what they would start. Every file: URL that QDesktopServices is asked
 * to open goes to m_recorder instead of an application, and a FileManagerService registered on a
 * private dbus-daemon records the URIs of each ShowItems call. startPrivateBus starts that daemon
 * on first use and points DBUS_SESSION_BUS_ADDRESS at it, and it keeps running until
 * cleanupTestCase. The tests run in declaration order, so the bus-less test comes first, and the
 * file manager test unregisters its service before the last test checks that none is on the bus.
 */
#include "platform/linux/X11Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Stands in for the file manager on the session bus.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Gathers the URIs of every ShowItems call, in the order they arrived.
    QStringList shown;
public slots:
    // ExportAllSlots makes this slot's name the D-Bus method name; the second string argument is
    // ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Takes the URLs the desktop is asked to open, instead of starting an application.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Named in setUrlHandler; QDesktopServices calls it with each file: URL in place of launching
    // an application.
    void open(const QUrl& url) { opened.append(url); }
};

// Opening files and showing them in the file manager through the real desktop services: the session bus's
// file manager when there is one, the file's folder otherwise, and never a session bus of our own.
class tst_WorkspaceFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    OpenRecorder m_recorder;
    // One dbus-daemon shared by every test that calls startPrivateBus.
    QProcess m_bus;

    QUrl file(const char* name) const { return QUrl::fromLocalFile(m_dir.filePath(QString::fromLatin1(name))); }
    QUrl folder() const { return QUrl::fromLocalFile(m_dir.path()); }

    // Returns true at once if the daemon already runs. Otherwise --print-address makes it write
    // its address as the first stdout line, which is awaited for up to 5 s, then exported; the
    // result is whether Qt's session bus is connected.
    bool startPrivateBus() {
        if (m_bus.state() == QProcess::Running)
            return true;
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(5000))
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
        return QDBusConnection::sessionBus().isConnected();
    }

private slots:
    // Holds for the whole run, so no test starts a real application.
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open"); }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // Waiting after the kill reaps the daemon before the process exits.
        m_bus.kill();
        m_bus.waitForFinished();
    }
    // Runs before each test, so each compares only the URLs it opened itself.
    void init() { m_recorder.opened.clear(); }

    void openHandsTheFileToTheDesktop() {
        platform::linux_::X11Workspace workspace;
        QVERIFY(workspace.openURL(file("Screenshot 1.png")));
        QCOMPARE(m_recorder.opened, QList<QUrl>{file("Screenshot 1.png")});
    }

    // Without a session bus the folder opens, and no bus is started for the question.
    void withoutSessionBusTheFolderOpens() {
        // Both values are saved for restoring, and XDG_RUNTIME_DIR points at the empty temporary
        // folder, so neither variable leads to a bus.
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
        platform::linux_::X11Workspace workspace;
        workspace.revealFiles({file("Screenshot 1.png")});
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the environment changed for later tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(m_recorder.opened, QList<QUrl>{folder()});
    }

    void theFileManagerShowsTheFiles() {
        QVERIFY(startPrivateBus());
        FileManagerService service;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        platform::linux_::X11Workspace workspace;
        workspace.revealFiles({file("Screen Shot 1.png"), file("b.png")});
        // Compared FullyEncoded, so the space in "Screen Shot 1.png" arrives as %20; QTRY waits
        // for the call to be delivered through the event loop.
        QTRY_COMPARE(service.shown, QStringList({file("Screen Shot 1.png").toString(QUrl::FullyEncoded),
                                                 file("b.png").toString(QUrl::FullyEncoded)}));
        QVERIFY(m_recorder.opened.isEmpty());
        // The bus is shared, so the service is removed for the next test, which requires that none
        // is registered.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    void noFileManagerOnTheBusOpensTheFolder() {
        QVERIFY(startPrivateBus());
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.FileManager1")));
        platform::linux_::X11Workspace workspace;
        workspace.revealFiles({file("Screenshot 1.png")});
        // The folder is m_dir, the one holding the revealed file.
        QTRY_COMPARE(m_recorder.opened, QList<QUrl>{folder()});
    }
};

QTEST_MAIN(tst_WorkspaceFiles)
#include "tst_WorkspaceFiles.moc"
