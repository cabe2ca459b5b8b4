#include "platform/linux/ThemeFileIcons.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using platform::linux_::ThemeFileIcons;

// The desktop's file icons, looked up once per type and size.
class tst_FileIconSharing : public QObject {
    Q_OBJECT

private slots:
    void onePicturePerTypeAndSize() {
        const ThemeFileIcons icons;
        QTemporaryDir dir;
        const QImage first = icons.iconForFile(dir.filePath(QStringLiteral("a.txt")), 80);
        const QImage second = icons.iconForFile(dir.filePath(QStringLiteral("b.txt")), 80);
        const QImage small = icons.iconForFile(dir.filePath(QStringLiteral("c.txt")), 40);
        const QImage other = icons.iconForFile(dir.filePath(QStringLiteral("d.zip")), 80);
        QCOMPARE(first.size(), QSize(80, 80));
        QCOMPARE(small.size(), QSize(40, 40));
        QCOMPARE(other.size(), QSize(80, 80));
        // Files of one type share one picture; another size or type has its own.
        QCOMPARE(second.cacheKey(), first.cacheKey());
        QVERIFY(other.cacheKey() != first.cacheKey());
    }
};

QTEST_MAIN(tst_FileIconSharing)
#include "tst_FileIconSharing.moc"
