#include "platform/linux/ThemeFileIcons.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

// File icons from the icon theme on the X server, also in a session that names none (as the test desktop does not).
class tst_ThemeFileIcons : public QObject {
    Q_OBJECT
private slots:
    void typesLookDifferent() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("Photos"))));
        platform::linux_::ThemeFileIcons icons;
        const QImage folder = icons.iconForFile(dir.filePath(QStringLiteral("Photos")), 80);
        const QImage text = icons.iconForFile(dir.filePath(QStringLiteral("notes.txt")), 80);
        const QImage generic = platform::linux_::ThemeFileIcons::genericIcon(80);
        QCOMPARE(folder.size(), QSize(80, 80));
        QCOMPARE(text.size(), QSize(80, 80));
        QVERIFY(folder != text);
        QVERIFY(folder != generic);
        QVERIFY(text != generic);
    }

    void unknownTypeGetsAPicture() {
        platform::linux_::ThemeFileIcons icons;
        const QImage image = icons.iconForFile(QStringLiteral("/nonexistent/file.unknown-type-xyz"), 40);
        QCOMPARE(image.size(), QSize(40, 40));
        QVERIFY(!image.isNull());
    }
};

QTEST_MAIN(tst_ThemeFileIcons)
#include "tst_ThemeFileIcons.moc"
