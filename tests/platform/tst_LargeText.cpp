// Room made for a large text is memory ready to be written, so that filling it costs no fault a page.
#include "platform/LargeText.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

class tst_LargeText : public QObject {
    Q_OBJECT
private slots:
    void roomIsMadeAndALargeBlockIsPresent_data() {
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<bool>("large");
        QTest::newRow("a line") << qsizetype(80) << false;
        QTest::newRow("eight megabytes") << (qsizetype(4) << 20) << true;
    }

    void roomIsMadeAndALargeBlockIsPresent() {
        QFETCH(qsizetype, units);
        QFETCH(bool, large);
        QString text;
        platform::reserveLargeText(text, units);
        QVERIFY(text.isEmpty());
        QVERIFY(text.capacity() >= units);
        if (!large)
            return;
        // Nothing has been written to it, yet every whole page of it is present.
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const auto start = (reinterpret_cast<std::uintptr_t>(text.constData()) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(text.constData()) + std::uintptr_t(units) * 2) & ~(page - 1);
        std::vector<unsigned char> present((end - start) / page);
        QCOMPARE(mincore(reinterpret_cast<void*>(start), end - start, present.data()), 0);
        const auto missing = std::count_if(present.cbegin(), present.cend(), [](unsigned char p) { return !(p & 1); });
        QCOMPARE(missing, 0);
        // And it is an ordinary text.
        text.append(QString(units, u'x'));
        QCOMPARE(text.size(), units);
        QCOMPARE(text.back(), u'x');
    }
};

QTEST_GUILESS_MAIN(tst_LargeText)
#include "tst_LargeText.moc"
