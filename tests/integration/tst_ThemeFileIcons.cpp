#include "platform/linux/ThemeFileIcons.h"

#include "files/DownloadsManager.h"
#include "files/FileShelfManager.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "platform/linux/PosixFolderContents.h"

#include "FakeClock.h"
#include "NamedPipe.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace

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

    // Files of one type share one picture; another size or type has its own.
    void onePicturePerTypeAndSize() {
        const platform::linux_::ThemeFileIcons icons;
        QTemporaryDir dir;
        const QImage first = icons.iconForFile(dir.filePath(QStringLiteral("a.txt")), 80);
        const QImage second = icons.iconForFile(dir.filePath(QStringLiteral("b.txt")), 80);
        const QImage small = icons.iconForFile(dir.filePath(QStringLiteral("c.txt")), 40);
        const QImage other = icons.iconForFile(dir.filePath(QStringLiteral("d.zip")), 80);
        QCOMPARE(small.size(), QSize(40, 40));
        QCOMPARE(other.size(), QSize(80, 80));
        QCOMPARE(second.cacheKey(), first.cacheKey());
        QVERIFY(other.cacheKey() != first.cacheKey());
    }

    // A file's type comes from its first bytes when its name does not tell, but only a regular file is read: a
    // named pipe, a link to one or a device is never opened, whatever its name.
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("looksLike");
        QTest::newRow("PDF without extension") << "report"
                                               << "pdf"
                                               << "a.pdf";
        QTest::newRow("pipe without extension") << "download"
                                                << "pipe"
                                                << "";
        QTest::newRow("pipe named as a song") << "song.mp3"
                                              << "pipe"
                                              << "";
        QTest::newRow("link to a pipe") << "movie"
                                        << "link to pipe"
                                        << "";
        QTest::newRow("link to a device") << "zeros"
                                          << "device"
                                          << "";
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, looksLike);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        std::unique_ptr<NamedPipe> pipe;
        if (kind == QLatin1String("pdf")) {
            write(path, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n");
        } else if (kind == QLatin1String("pipe")) {
            pipe = std::make_unique<NamedPipe>(path);
        } else if (kind == QLatin1String("link to pipe")) {
            pipe = std::make_unique<NamedPipe>(dir.filePath(QStringLiteral("pipe")));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("pipe")), path));
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        const platform::linux_::ThemeFileIcons icons;
        const QImage icon = icons.iconForFile(path, 64);
        QCOMPARE(icon.size(), QSize(64, 64));
        if (!looksLike.isEmpty()) {
            QCOMPARE(icon, icons.iconForFile(dir.filePath(looksLike), 64));
            // Not merely the picture of any file whose type is unknown.
            write(dir.filePath(QStringLiteral("blob")), QByteArray("\x01\x02\x03\x04 binary", 12));
            QVERIFY(icon != icons.iconForFile(dir.filePath(QStringLiteral("blob")), 64));
        }
        if (pipe) {
            QVERIFY(pipe->made());
            QVERIFY(!pipe->wasOpened());
        }
    }

    // A named pipe in the Downloads folder, there at the first listing or arriving later, is listed like any
    // entry and never opened.
    void pipeAmongTheDownloads_data() {
        QTest::addColumn<bool>("atFirstListing");
        QTest::newRow("at the first listing") << true;
        QTest::newRow("arriving later") << false;
    }
    void pipeAmongTheDownloads() {
        QFETCH(bool, atFirstListing);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkdir(folder));
        write(folder + QStringLiteral("/report"), "%PDF-1.4\n");
        platform::linux_::InotifyFolderWatcher watcher;
        const platform::linux_::ThemeFileIcons icons;
        std::unique_ptr<NamedPipe> pipe;
        if (atFirstListing)
            pipe = std::make_unique<NamedPipe>(folder + QStringLiteral("/download"));
        const platform::linux_::PosixFolderContents contents;
        DownloadsManager downloads(contents, watcher, icons, folder);
        if (!pipe)
            pipe = std::make_unique<NamedPipe>(folder + QStringLiteral("/download"));
        QVERIFY(pipe->made());
        QTRY_COMPARE(downloads.fileCount(), 2);
        QVERIFY(!pipe->wasOpened());
    }

    // A named pipe dropped on the shelf goes onto it like any file, and is never opened.
    void pipeOnTheShelf() {
        QTemporaryDir dir;
        NamedPipe pipe(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(pipe.made());
        const platform::linux_::ThemeFileIcons icons;
        FakeClock clock;
        FileShelfManager shelf(icons, clock);
        shelf.addFiles({QUrl::fromLocalFile(dir.filePath(QStringLiteral("pipe")))});
        QCOMPARE(shelf.fileCount(), 1);
        QCOMPARE(shelf.files().first().size, 0);
        QVERIFY(!pipe.wasOpened());
    }
};

QTEST_MAIN(tst_ThemeFileIcons)
#include "tst_ThemeFileIcons.moc"
