// The check that main-thread objects make on entry, and the real clock making it.
#include "platform/MainThread.h"
#include "platform/linux/QtClock.h"

#include <QTest>
#include <QThread>

class tst_MainThread : public QObject {
    Q_OBJECT

    // Runs `work` on a thread of its own and waits for it.
    template <typename Work> static void onOtherThread(Work work) {
        QThread* thread = QThread::create(work);
        thread->start();
        thread->wait();
        delete thread;
    }

private slots:
    void anotherThreadIsReported() {
#ifndef QT_NO_DEBUG
        QSKIP("debug builds stop at the failed assertion instead");
#endif
        bool mainThread = true;
        QVERIFY(platform::isMainThread());
        QTest::ignoreMessage(QtCriticalMsg, "QtClock::schedule: called off the main thread");
        QTest::ignoreMessage(QtCriticalMsg, "QtTimer::~QtTimer: called off the main thread");
        onOtherThread([&] {
            mainThread = platform::isMainThread();
            platform::linux_::QtClock clock;
            clock.schedule(1, false, nullptr, [] {});
        });
        QVERIFY(!mainThread);
    }
};

QTEST_GUILESS_MAIN(tst_MainThread)
#include "tst_MainThread.moc"
