/*
 * Builds one kind of entry at the same name in a fresh temporary folder for each data row, then
 * checks that isRegular, open, size, readHead and takeDevice all agree on whether it opens and on
 * what it holds. The pipe helper's wasOpened reports whether the pipe was opened, which must not
 * happen while the name is only looked at. The second test shares an atomic stop flag with the
 * device, and reading must end once the flag is set.
 */
#include "platform/RegularFile.h"

#include "NamedPipe.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>

// Only regular files are opened, and never in a way that waits; whatever else a name stands for is not opened
// at all.
class tst_RegularFile : public QObject {
    Q_OBJECT

private slots:
    // Every kind is made at the same path, so only the type of the entry differs between rows.
    void onlyRegularFilesOpen_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("link to a file") << "link to file" << true;
        QTest::newRow("named pipe") << "pipe" << false;
        QTest::newRow("link to a named pipe") << "link to pipe" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("character device") << "device" << false;
        QTest::newRow("socket") << "socket" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("dangling link") << "dangling" << false;
    }
    void onlyRegularFilesOpen() {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Screenshot 1.png"));
        const QString target = dir.filePath(QStringLiteral("target"));
        std::unique_ptr<NamedPipe> pipe;
        int socket = -1;
        // Failures here are not checked. A missing write shows up in the size and content
        // comparisons below.
        const auto write = [](const QString& at, const QByteArray& bytes) {
            QFile file(at);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        };
        if (kind == QLatin1String("file")) {
            write(path, "picture");
        } else if (kind == QLatin1String("empty")) {
            write(path, QByteArray());
        } else if (kind == QLatin1String("link to file")) {
            write(target, "picture");
            // The symlink is at `path`, and the real file it points to is at `target`.
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("pipe")) {
            pipe = std::make_unique<NamedPipe>(path);
        } else if (kind == QLatin1String("link to pipe")) {
            pipe = std::make_unique<NamedPipe>(target);
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("device")) {
            // A symlink to a character device. Reading it would never reach an end.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("socket")) {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const QByteArray native = QFile::encodeName(path);
            // The address is zeroed, so a name shorter than sun_path keeps its terminating zero.
            // bind then creates the socket file at `path`.
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::copy(native.begin(), native.end(), address.sun_path);
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(target, path));
        }
        if (pipe)
            QVERIFY(pipe->made());

        QCOMPARE(platform::RegularFile::isRegular(path), opens);
        platform::RegularFile file = platform::RegularFile::open(path);
        QCOMPARE(file.isOpen(), opens);
        // Only "file" and "link to file" contain "file", so they expect "picture". Every other
        // kind, "empty" included, expects size 0 and empty reads.
        const QByteArray expected = kind.contains(QLatin1String("file")) ? QByteArray("picture") : QByteArray();
        QCOMPARE(file.size(), qint64(expected.size()));
        // readHead(3) gives "pic". Asking for 100 bytes of a 7-byte file returns all 7.
        QCOMPARE(file.readHead(3), expected.left(3));
        QCOMPARE(file.readHead(100), expected);
        // takeDevice hands the open device over and yields null when nothing was opened.
        const std::unique_ptr<QIODevice> device = file.takeDevice();
        QCOMPARE(bool(device), opens);
        if (device)
            QCOMPARE(device->readAll(), expected);
        // A named pipe opened for reading can wait for a writer, so it must not even be opened.
        if (pipe)
            QVERIFY(!pipe->wasOpened());
        if (socket >= 0)
            ::close(socket);
    }

    // Once told to stop, the device reads nothing more: a decoding on another thread ends at its next read.
    void deviceStopsReading() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(100000, 'x'));
        out.close();
        auto stop = std::make_shared<std::atomic_bool>(false);
        // The device takes the same flag, so a store from another thread is seen at its next read.
        const std::unique_ptr<QIODevice> device = platform::RegularFile::open(path).takeDevice(stop);
        QVERIFY(device);
        QCOMPARE(device->read(10), QByteArray(10, 'x'));
        stop->store(true);
        char buffer[65536];
        qint64 got = 0;
        // What the device had buffered may still come; the file beyond it does not.
        qint64 total = 10;
        while ((got = device->read(buffer, sizeof buffer)) > 0)
            total += got;
        // A negative result, not 0, shows that the stopped device reports a failure rather than
        // the end of the file. The total shows the rest of the 100000 bytes was never read.
        QVERIFY(got < 0);
        QVERIFY(total < 100000);
    }
};

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_RegularFile.moc"
