// The check that main-thread objects make on entry, the real clock making it, and the way results come back to the
// main thread.
#include "platform/MainThread.h"
#include "platform/linux/QtClock.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts the allocations of the threads that ask for it, to show that a wake-up allocates nothing.
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};

} // namespace

void* operator new(std::size_t size) {
    if (t_counting)
        ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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

    // Work posted from two workers runs on the main thread, each worker's in the order it posted; nothing runs
    // inside the post, and nothing once the receiver is gone.
    void postedWorkRunsInOrderWhileTheReceiverLives() {
        auto receiver = std::make_unique<QObject>();
        const platform::Handback back(receiver.get());
        QList<int> ran;
        bool offMain = false;
        const auto postFrom = [&](int first) {
            onOtherThread([&, first] {
                for (int i = first; i < first + 50; ++i)
                    back.post([&, i] {
                        offMain |= !platform::isMainThread();
                        ran.append(i);
                    });
            });
        };
        postFrom(0);
        postFrom(100);
        QVERIFY(ran.isEmpty());
        QTRY_COMPARE(ran.size(), 100);
        QVERIFY(!offMain);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(ran.at(i), i < 50 ? i : 50 + i);

        bool late = false;
        onOtherThread([&] { back.post([&] { late = true; }); });
        receiver.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!late);
    }

    // The audio thread's wake-up: it allocates nothing, rings from another thread reach the drain on the main
    // thread, rings before the drain ran are answered once, a ring after it rings anew, and none reaches a drain
    // whose receiver is gone.
    void wakeUpAllocatesNothingAndDrainsOnTheMainThread() {
        auto receiver = std::make_unique<QObject>();
        int drains = 0;
        bool offMain = false;
        std::atomic<int> published{0};
        int seen = 0;
        const platform::Handback back(receiver.get(), [&] {
            offMain |= !platform::isMainThread();
            ++drains;
            seen = published.load();
        });
        g_allocations = 0;
        onOtherThread([&] {
            t_counting = true;
            for (int i = 1; i <= 100; ++i) {
                published.store(i);
                back.wake();
            }
            t_counting = false;
        });
        QCOMPARE(g_allocations.load(), 0);
        QTRY_COMPARE(seen, 100);
        QVERIFY(!offMain);
        QCoreApplication::processEvents();
        QCOMPARE(drains, 1);

        onOtherThread([&] { back.wake(); });
        QTRY_COMPARE(drains, 2);

        onOtherThread([&] { back.wake(); });
        receiver.reset();
        QCoreApplication::processEvents();
        QCOMPARE(drains, 2);
        back.wake();
    }
};

QTEST_GUILESS_MAIN(tst_MainThread)
#include "tst_MainThread.moc"
