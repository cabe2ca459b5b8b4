// The store's lock on its own: one holder at a time, who it is, and nothing left behind by a holder that is gone.
#include "platform/linux/StoreLock.h"

#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using platform::linux_::StoreLock;

class tst_StoreLock : public QObject {
    Q_OBJECT
private slots:
    // A second taker is refused and told who holds the store; once the holder lets go, the next one takes it.
    void oneHolderAtATime() {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Stowly"));
        auto first = std::make_unique<StoreLock>(folder, QStringLiteral(":0"));
        QCOMPARE(first->outcome(), StoreLock::Outcome::taken);
        QCOMPARE(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        StoreLock second(folder, QStringLiteral(":1"));
        QCOMPARE(second.outcome(), StoreLock::Outcome::heldByAnother);
        QCOMPARE(second.holder(), QStringLiteral("process %1 on display :0").arg(::getpid()));

        first.reset();
        StoreLock third(folder, QStringLiteral(":1"));
        QCOMPARE(third.outcome(), StoreLock::Outcome::taken);
    }

    // A holder killed outright leaves its file, with its own name in it, but not its lock.
    void killedHolderLeavesNoLock() {
        QTemporaryDir home;
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            StoreLock held(home.path(), QStringLiteral(":7"));
            const char taken = held.outcome() == StoreLock::Outcome::taken ? 'y' : 'n';
            if (::write(ready[1], &taken, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        QVERIFY(child > 0);
        ::close(ready[1]);
        char taken = 0;
        QCOMPARE(::read(ready[0], &taken, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(taken, 'y');
        StoreLock refused(home.path(), QStringLiteral(":0"));
        QCOMPARE(refused.outcome(), StoreLock::Outcome::heldByAnother);
        QCOMPARE(refused.holder(), QStringLiteral("process %1 on display :7").arg(child));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        QVERIFY(QFile::exists(home.filePath(StoreLock::fileName)));
        StoreLock next(home.path(), QStringLiteral(":0"));
        QCOMPARE(next.outcome(), StoreLock::Outcome::taken);
    }

    // What a holder on another computer (a home shared over the network) or a damaged file says.
    void holderAsTheFileTellsIt_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("holder");
        QTest::newRow("another computer") << QByteArray("pid=42\ndisplay=:3\nhost=elsewhere-host\n")
                                          << QStringLiteral("process 42 on display :3 of the computer elsewhere-host");
        QTest::newRow("this computer") << ("pid=42\ndisplay=:3\nhost=" + QHostInfo::localHostName().toUtf8())
                                       << QStringLiteral("process 42 on display :3");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("not ours") << QByteArray(5000, '\xff') << QString();
    }
    void holderAsTheFileTellsIt() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, holder);
        QTemporaryDir home;
        {
            QFile file(home.filePath(StoreLock::fileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        // The holder's own lock is taken on a descriptor of this process, then the file says someone else's name.
        StoreLock held(home.path(), QStringLiteral(":0"));
        QCOMPARE(held.outcome(), StoreLock::Outcome::taken);
        {
            QFile file(home.filePath(StoreLock::fileName));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(contents);
        }
        StoreLock later(home.path(), QStringLiteral(":1"));
        QCOMPARE(later.outcome(), StoreLock::Outcome::heldByAnother);
        QCOMPARE(later.holder(), holder);
    }

    // A file where the folder should be: no lock, and why.
    void folderThatCannotBeMadeFails() {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StoreLock lock(home.filePath(QStringLiteral("config/Stowly")), QStringLiteral(":0"));
        QCOMPARE(lock.outcome(), StoreLock::Outcome::failed);
        QVERIFY(!lock.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_StoreLock)
#include "tst_StoreLock.moc"
