#include "platform/linux/ByteRing.h"

#include <QTest>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> counting(size_t from, size_t count) {
    std::vector<unsigned char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((from + i) % 251);
    return bytes;
}

} // namespace

// The lock-free hand-over from the audio callback to the live decoding.
class tst_ByteRing : public QObject {
    Q_OBJECT
private slots:
    // Pushes and pops of the given sizes, in turn, on a ring of 10 bytes: what comes out is what went in, in order,
    // across the end of the storage, and a push without room is refused whole.
    void bytesComeOutInOrderAndAPushWithoutRoomIsRefused_data() {
        QTest::addColumn<QList<int>>("steps"); // > 0: push that many, < 0: pop up to that many
        QTest::addColumn<QList<bool>>("accepted");
        QTest::newRow("fill exactly, then one more") << QList<int>{10, 1, -10, 1} << QList<bool>{true, false, true};
        QTest::newRow("wrapping around the end") << QList<int>{7, -5, 6, -8, 9, -9} << QList<bool>{true, true, true};
        QTest::newRow("too big for an emptied ring") << QList<int>{11, 4, -4} << QList<bool>{false, true};
        QTest::newRow("partly drained, not enough room")
            << QList<int>{8, -3, 6, 5, -10} << QList<bool>{true, false, true};
    }
    void bytesComeOutInOrderAndAPushWithoutRoomIsRefused() {
        QFETCH(QList<int>, steps);
        QFETCH(QList<bool>, accepted);
        platform::linux_::ByteRing ring(10);
        size_t pushed = 0;
        size_t popped = 0;
        QList<bool> answers;
        for (const int step : steps) {
            if (step > 0) {
                const auto bytes = counting(pushed, size_t(step));
                const bool taken = ring.push(bytes.data(), bytes.size());
                answers.append(taken);
                if (taken)
                    pushed += bytes.size();
            } else {
                std::vector<unsigned char> out(size_t(-step));
                const size_t n = ring.pop(out.data(), out.size());
                QCOMPARE(n, std::min(out.size(), pushed - popped));
                out.resize(n);
                QCOMPARE(out, counting(popped, n));
                popped += n;
            }
        }
        QCOMPARE(answers, accepted);
    }

    // A producer and a consumer on two threads: a long stream passes through a small ring unchanged.
    void aStreamPassesBetweenTwoThreadsUnchanged() {
        constexpr size_t total = 4 << 20;
        constexpr size_t chunk = 1000;
        platform::linux_::ByteRing ring(4096);
        const std::vector<unsigned char> stream = counting(0, total);
        std::thread producer([&] {
            for (size_t at = 0; at < total;) {
                const size_t n = std::min(chunk, total - at);
                if (ring.push(stream.data() + at, n))
                    at += n;
                else
                    std::this_thread::yield();
            }
        });
        std::vector<unsigned char> received;
        received.reserve(total);
        std::vector<unsigned char> out(777);
        while (received.size() < total) {
            const size_t n = ring.pop(out.data(), out.size());
            received.insert(received.end(), out.begin(), out.begin() + std::ptrdiff_t(n));
            if (n == 0)
                std::this_thread::yield();
        }
        producer.join();
        QVERIFY(received == stream);
    }
};

QTEST_GUILESS_MAIN(tst_ByteRing)
#include "tst_ByteRing.moc"
