// The single-instance guard on its own: who holds the place, what a later start may ask, what is left behind.
#include "platform/linux/InstanceGuard.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::linux_::InstanceGuard;

namespace {

// Asks from another thread, as a second process would: the holder answers from this thread's event loop.
bool askFromAnotherThread(const QString& directory, const QString& name) {
    bool shown = false;
    QThread* asker = QThread::create([&] {
        InstanceGuard later(directory, name);
        if (later.claim() == InstanceGuard::Claim::heldByAnother)
            shown = later.askHolderToShow(5000);
    });
    asker->start();
    while (!asker->wait(10))
        QCoreApplication::processEvents();
    delete asker;
    return shown;
}

} // namespace

class tst_InstanceGuard : public QObject {
    Q_OBJECT
private slots:
    void laterStartAsksTheHolderToShow() {
        QTemporaryDir folder;
        InstanceGuard first(folder.path(), QStringLiteral("stowly-test"));
        QCOMPARE(first.claim(), InstanceGuard::Claim::claimed);
        QSignalSpy shows(&first, &InstanceGuard::showRequested);

        QVERIFY(askFromAnotherThread(folder.path(), QStringLiteral("stowly-test")));
        QCOMPARE(shows.size(), 1);
        // Another name (another display) is another place.
        InstanceGuard elsewhere(folder.path(), QStringLiteral("stowly-other"));
        QCOMPARE(elsewhere.claim(), InstanceGuard::Claim::claimed);
    }

    // Anything but the one request is dropped without showing the panel, and the holder keeps answering.
    void otherRequestsAreIgnored_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("unknown line") << QByteArray("quit\n");
        QTest::newRow("request with more after it") << QByteArray("show now\n");
        QTest::newRow("endless line") << QByteArray(4096, 'x');
    }
    void otherRequestsAreIgnored() {
        QFETCH(QByteArray, request);
        QTemporaryDir folder;
        InstanceGuard holder(folder.path(), QStringLiteral("stowly-test"));
        QCOMPARE(holder.claim(), InstanceGuard::Claim::claimed);
        QSignalSpy shows(&holder, &InstanceGuard::showRequested);

        QLocalSocket stranger;
        stranger.connectToServer(holder.socketPath());
        QVERIFY(stranger.waitForConnected(2000));
        stranger.write(request);
        stranger.flush();
        QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(shows.size(), 0);

        QVERIFY(askFromAnotherThread(folder.path(), QStringLiteral("stowly-test")));
        QCOMPARE(shows.size(), 1);
    }

    // A socket file whose server is gone (a killed instance) does not keep the next one from listening.
    void leftoverSocketIsReplaced() {
        QTemporaryDir folder;
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("stowly-test.socket")));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        InstanceGuard next(folder.path(), QStringLiteral("stowly-test"));
        QCOMPARE(next.claim(), InstanceGuard::Claim::claimed);
        QSignalSpy shows(&next, &InstanceGuard::showRequested);
        QVERIFY(askFromAnotherThread(folder.path(), QStringLiteral("stowly-test")));
        QCOMPARE(shows.size(), 1);
    }

    void unwritableFolderFails() {
        InstanceGuard guard(QStringLiteral("/proc/no-such-folder"), QStringLiteral("stowly-test"));
        QCOMPARE(guard.claim(), InstanceGuard::Claim::failed);
        QVERIFY(!guard.errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_InstanceGuard)
#include "tst_InstanceGuard.moc"
