#include "files/ScreenshotManager.h"

#include "ScreenshotWorld.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList names(const QList<ScreenshotItem>& items) {
    QStringList list;
    for (const ScreenshotItem& item : items)
        list.append(item.url.fileName());
    return list;
}

QStringList reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// The start of a PNG file: enough for its name to pass and its content to fail.
QByteArray truncatedPng(const QString& complete) {
    QFile in(complete);
    in.open(QIODevice::ReadOnly);
    return in.readAll().left(40);
}

} // namespace

class tst_ScreenshotManager : public QObject {
    Q_OBJECT

    using World = ScreenshotWorld;

private slots:
    void screenshotNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("Screenshot png") << "Screenshot 1.png" << true;
        QTest::newRow("upper-case PNG") << "Screenshot 1.PNG" << true;
        QTest::newRow("Screen Shot jpeg") << "Screen Shot 1.jpeg" << true;
        QTest::newRow("upper-case JPG") << "Screenshot 2.JPG" << true;
        QTest::newRow("CleanShot tiff") << "CleanShot 1.tiff" << true;
        QTest::newRow("name only begins with it") << "Screenshotter.png" << true;
        QTest::newRow("lower-case s") << "screenshot 1.png" << false;
        QTest::newRow("lower-case shot") << "Screen shot 1.png" << false;
        QTest::newRow("tif") << "Screenshot 1.tif" << false;
        QTest::newRow("heic") << "Screenshot 1.heic" << false;
        QTest::newRow("another word") << "Bildschirmfoto 1.png" << false;
        QTest::newRow("hidden") << ".Screenshot 1.png" << false;
        QTest::newRow("no extension") << "Screenshot" << false;
    }
    void screenshotNames() {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        World w;
        // The picture is a PNG whatever the name says, so only the name decides.
        const QString written = w.folder.file(name);
        QImage(4, 4, QImage::Format_RGB32).save(written, "PNG");
        QVERIFY(QFileInfo::exists(written));
        w.start();
        QCOMPARE(names(w.manager->items()), listed ? QStringList{name} : QStringList{});
    }

    void screenshotFolder_data() {
        QTest::addColumn<std::optional<QString>>("location");
        QTest::addColumn<QString>("folder");
        QTest::newRow("none stated") << std::optional<QString>() << "/home/ann/Desktop";
        QTest::newRow("absolute") << std::optional<QString>("/data/shots") << "/data/shots";
        QTest::newRow("under home") << std::optional<QString>("~/Pictures/Shots") << "/home/ann/Pictures/Shots";
        QTest::newRow("home itself") << std::optional<QString>("~") << "/home/ann";
        QTest::newRow("tilde inside") << std::optional<QString>("/data/~x") << "/data/~x";
    }
    void screenshotFolder() {
        QFETCH(std::optional<QString>, location);
        QFETCH(QString, folder);
        QCOMPARE(ScreenshotManager::chooseScreenshotDir(location, QStringLiteral("/home/ann")), folder);
    }

    void sizeText_data() {
        QTest::addColumn<std::optional<qint64>>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreadable") << std::optional<qint64>() << "";
        QTest::newRow("empty") << std::optional<qint64>(0) << "0 B";
        QTest::newRow("512") << std::optional<qint64>(512) << "512 B";
        QTest::newRow("1023") << std::optional<qint64>(1023) << "1023 B";
        QTest::newRow("1024") << std::optional<qint64>(1024) << "1 KB";
        QTest::newRow("1535") << std::optional<qint64>(1535) << "1 KB";
        QTest::newRow("1048575") << std::optional<qint64>(1048575) << "1023 KB";
        QTest::newRow("1048576") << std::optional<qint64>(1048576) << "1.0 MB";
        QTest::newRow("2621440") << std::optional<qint64>(2621440) << "2.5 MB";
    }
    void sizeText() {
        QFETCH(std::optional<qint64>, bytes);
        QFETCH(QString, text);
        // A locale with a decimal comma must not change the point.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString made = ScreenshotManager::fileSizeText(bytes);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(made, text);
    }

    void thumbnail_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("picture");
        QTest::newRow("wide") << QSize(4000, 1000) << QRectF(0, 75, 200, 50);
        QTest::newRow("tall") << QSize(1000, 2000) << QRectF(50, 0, 100, 200);
        QTest::newRow("square") << QSize(300, 300) << QRectF(0, 0, 200, 200);
        QTest::newRow("smaller than the tile") << QSize(40, 20) << QRectF(0, 50, 200, 100);
    }
    void thumbnail() {
        QFETCH(QSize, size);
        QFETCH(QRectF, picture);
        World w;
        w.folder.writeImage(QStringLiteral("Screenshot 1.png"), size, QColor(200, 30, 30));
        w.start();
        QCOMPARE(w.manager->items().size(), 1);
        const QImage thumbnail = w.manager->items().first().thumbnail;
        QCOMPARE(thumbnail.size(), QSize(200, 200));
        QCOMPARE(ScreenshotManager::thumbnailRect(size), picture);
        // The picture is opaque inside its rectangle and the bands beside it are transparent.
        QCOMPARE(thumbnail.pixelColor(picture.center().toPoint()), QColor(200, 30, 30));
        if (picture.top() > 1)
            QCOMPARE(qAlpha(thumbnail.pixel(100, int(picture.top()) - 2)), 0);
        if (picture.left() > 1)
            QCOMPARE(qAlpha(thumbnail.pixel(int(picture.left()) - 2, 100)), 0);
    }

    void imageLimits_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("image");
        QTest::newRow("32768 wide") << QSize(32768, 1) << true;
        QTest::newRow("32769 wide") << QSize(32769, 1) << false;
        QTest::newRow("32769 high") << QSize(1, 32769) << false;
    }
    void imageLimits() {
        QFETCH(QSize, size);
        QFETCH(bool, image);
        ScreenshotFolder folder;
        const QString path = folder.writeImage(QStringLiteral("Screenshot 1.png"), size);
        QCOMPARE(QImageReader(path).size(), size);
        QCOMPARE(ScreenshotManager::loadImage(path).has_value(), image);
    }

    void notAnImage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture\n");
        // A PNG header that declares a height of 0.
        QTest::newRow("zero height") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000000008060000"
                                                            "001c25fdfa");
    }
    void notAnImage() {
        QFETCH(QByteArray, bytes);
        World w;
        w.folder.writeBytes(QStringLiteral("Screenshot 1.png"), bytes);
        QVERIFY(!ScreenshotManager::loadImage(w.folder.file(QStringLiteral("Screenshot 1.png"))));
        w.start();
        QVERIFY(w.manager->items().isEmpty());
    }

    void sortNewestFirst() {
        const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        auto entry = [](const char* name, std::optional<QDateTime> created) {
            ScreenshotManager::Entry e;
            e.name = QString::fromLatin1(name);
            e.created = created;
            return e;
        };
        const QList<ScreenshotManager::Entry> sorted = ScreenshotManager::sortedNewestFirst(
            {entry("undated a", std::nullopt), entry("old", t0), entry("same b", t0.addSecs(60)),
             entry("undated b", std::nullopt), entry("same a", t0.addSecs(60)), entry("new", t0.addSecs(120))});
        QStringList order;
        for (const auto& e : sorted)
            order.append(e.name);
        QCOMPARE(order, QStringList({"new", "same b", "same a", "old", "undated a", "undated b"}));
    }

    // Of 55 screenshots and other files, the 50 newest are listed, newest first, none unseen; the first folder
    // change afterwards brings in only what is new.
    void listingAtCreation() {
        World w;
        // A folder whose name passes is listed too, and dropped when it yields no picture.
        QDir(w.folder.path()).mkdir(QStringLiteral("Screenshot folder.png"));
        const QStringList shots = ScreenshotFolder::numbered(55);
        w.folder.writeInOrder(shots);
        w.folder.writeBytes(QStringLiteral("notes.txt"), "hello");
        w.folder.writeImage(QStringLiteral("Bildschirmfoto 1.png"));
        w.start();
        QCOMPARE(names(w.manager->items()), reversed(shots.mid(5)));
        QCOMPARE(w.manager->unseenCount(), 0);
        QVERIFY(w.manager->isWatching());
        for (const ScreenshotItem& item : w.manager->items())
            QCOMPARE(item.date, ScreenshotFolder::createdAt(item.url.toLocalFile()));

        w.folder.writeImage(QStringLiteral("Screenshot new.png"));
        w.watcher.fire(w.folder.path());
        w.clock.advance(ScreenshotManager::addDelay - 0.01);
        QCOMPARE(w.manager->items().size(), 50);
        w.clock.advance(0.01);
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot new.png"} + reversed(shots.mid(5)));
        QCOMPARE(w.manager->unseenCount(), 1);

        // Any other file saved there lists the folder again and adds nothing.
        w.folder.writeBytes(QStringLiteral("other.txt"), "x");
        w.change();
        QCOMPARE(w.manager->items().size(), 51);
        QCOMPARE(w.manager->unseenCount(), 1);
    }

    // A screenshot that cannot be read at creation still takes one of the 50 places, and is taken in once it can.
    void unreadableAtCreation() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(51));
        const QString newest = w.folder.file(ScreenshotFolder::numbered(1, 50).first());
        const QByteArray complete = [&] {
            QFile f(newest);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        w.folder.writeBytes(QFileInfo(newest).fileName(), complete.left(40));
        w.start();
        QCOMPARE(w.manager->items().size(), 49);
        QVERIFY(!names(w.manager->items()).contains(QFileInfo(newest).fileName()));

        w.folder.writeBytes(QFileInfo(newest).fileName(), complete);
        w.change();
        QCOMPARE(w.manager->items().size(), 50);
        QCOMPARE(w.manager->items().first().url.toLocalFile(), newest);
        QCOMPARE(w.manager->unseenCount(), 1);
    }

    // Screenshot tools make the file first and fill it afterwards: the half-written file is tried again until
    // it reads, and comes in once.
    void writtenInTwoSteps() {
        World w;
        w.start();
        const QString complete = w.folder.writeImage(QStringLiteral("scratch.png"), QSize(64, 48));
        const QByteArray bytes = [&] {
            QFile f(complete);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QString name = QStringLiteral("Screenshot 1.png");
        w.folder.writeBytes(name, QByteArray());
        w.change();
        QVERIFY(w.manager->items().isEmpty());

        w.folder.writeBytes(name, bytes.left(bytes.size() / 2));
        // More events while it is pending do not make it come in twice.
        w.watcher.fire(w.folder.path());
        w.clock.advance(ScreenshotManager::addDelay);
        QVERIFY(w.manager->items().isEmpty());

        // Filled without another folder event: the retry alone takes it in.
        w.folder.writeBytes(name, bytes);
        w.clock.advance(ScreenshotManager::addDelay);
        QCOMPARE(names(w.manager->items()), QStringList{name});
        QCOMPARE(w.manager->unseenCount(), 1);
        QCOMPARE(w.clock.pendingCount(), 0);
    }

    // A file that never reads is given up once it stops changing, and tried again when it is written anew.
    void unreadableGivenUpUntilWrittenAgain() {
        World w;
        w.start();
        const QString name = QStringLiteral("Screenshot 1.png");
        const QString good = w.folder.writeImage(QStringLiteral("scratch.png"));
        w.folder.writeBytes(name, truncatedPng(good));
        w.change();
        for (int i = 0; i < ScreenshotManager::unchangedRetries + 2; ++i)
            w.clock.advance(ScreenshotManager::addDelay);
        QCOMPARE(w.clock.pendingCount(), 0);
        QVERIFY(w.manager->items().isEmpty());

        QFile::remove(w.folder.file(name));
        QFile::copy(good, w.folder.file(name));
        w.change();
        QCOMPARE(names(w.manager->items()), QStringList{name});
    }

    // A file deleted while it waits for its read is dropped quietly.
    void deletedBeforeItsRead() {
        World w;
        w.start();
        const QString path = w.folder.writeImage(QStringLiteral("Screenshot 1.png"));
        w.watcher.fire(w.folder.path());
        QFile::remove(path);
        w.clock.advance(ScreenshotManager::addDelay);
        QVERIFY(w.manager->items().isEmpty());
        QCOMPARE(w.clock.pendingCount(), 0);
    }

    // Removed and cleared screenshots stay out of the list through later folder changes; a removed file written
    // anew comes back as a new item.
    void removeAndClearSurviveChanges() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(3));
        w.start();
        const ScreenshotItem removed = w.manager->items().at(1);
        w.manager->remove(removed);
        QCOMPARE(names(w.manager->items()), QStringList({"Screenshot 002.png", "Screenshot 000.png"}));
        QVERIFY(QFileInfo::exists(removed.url.toLocalFile()));

        w.folder.writeBytes(QStringLiteral("other.txt"), "x");
        w.change();
        QCOMPARE(names(w.manager->items()), QStringList({"Screenshot 002.png", "Screenshot 000.png"}));

        w.manager->clearAll();
        w.change();
        QVERIFY(w.manager->items().isEmpty());
        QCOMPARE(w.manager->unseenCount(), 0);

        QFile file(removed.url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        w.change();
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot 001.png"});
        QVERIFY(w.manager->items().first().id != removed.id);
        QCOMPARE(w.manager->unseenCount(), 1);
    }

    void unseenCount_data() {
        QTest::addColumn<int>("arriving");
        QTest::addColumn<QString>("then");
        QTest::addColumn<qint64>("unseen");
        QTest::newRow("one arrives") << 1 << "" << qint64(1);
        QTest::newRow("three in one change") << 3 << "" << qint64(3);
        QTest::newRow("remove leaves it") << 2 << "remove" << qint64(2);
        QTest::newRow("clear leaves it") << 2 << "clear" << qint64(2);
        QTest::newRow("shown") << 2 << "shown" << qint64(0);
        QTest::newRow("shown, then one more") << 2 << "shown+1" << qint64(1);
    }
    void unseenCount() {
        QFETCH(int, arriving);
        QFETCH(QString, then);
        QFETCH(qint64, unseen);
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(2));
        w.start();
        QSignalSpy changed(w.manager.get(), &ScreenshotManager::unseenCountChanged);
        w.folder.writeInOrder(ScreenshotFolder::numbered(arriving, 10));
        w.change();
        QCOMPARE(w.manager->items().size(), 2 + arriving);
        QCOMPARE(changed.size(), arriving);
        if (then == QLatin1String("remove"))
            w.manager->remove(w.manager->items().first());
        else if (then == QLatin1String("clear"))
            w.manager->clearAll();
        else if (then.startsWith(QLatin1String("shown")))
            w.manager->setUnseenCount(0);
        if (then.endsWith(QLatin1String("+1"))) {
            w.folder.writeImage(QStringLiteral("Screenshot late.png"));
            w.change();
        }
        QCOMPARE(w.manager->unseenCount(), unseen);
    }

    void copy_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("copied");
        QTest::newRow("readable") << "" << true;
        QTest::newRow("file deleted") << "deleted" << false;
        QTest::newRow("file no longer a picture") << "garbled" << false;
        QTest::newRow("clipboard refuses") << "refused" << false;
    }
    void copy() {
        QFETCH(QString, trouble);
        QFETCH(bool, copied);
        World w;
        const QString path = w.folder.writeImage(QStringLiteral("Screenshot 1.png"), QSize(640, 400));
        w.start();
        w.pasteboard.copyText(QStringLiteral("before"));
        if (trouble == QLatin1String("deleted"))
            QFile::remove(path);
        else if (trouble == QLatin1String("garbled"))
            w.folder.writeBytes(QStringLiteral("Screenshot 1.png"), "garbage");
        else if (trouble == QLatin1String("refused"))
            w.pasteboard.failWrites = true;

        QCOMPARE(w.manager->copyImageToPasteboard(w.manager->items().first()), copied);
        if (copied) {
            // The full picture, not the thumbnail.
            QCOMPARE(w.pasteboard.contents().image.size(), QSize(640, 400));
        } else if (trouble != QLatin1String("refused")) {
            QCOMPARE(w.pasteboard.contents().string, std::optional<QString>("before"));
        }
        // The item stays listed with its thumbnail whatever happened to its file.
        QCOMPARE(w.manager->items().size(), 1);
    }

    void folderThatCannotBeWatched_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
    }
    void folderThatCannotBeWatched() {
        QFETCH(QString, kind);
        World w;
        const QString target = w.folder.file(QStringLiteral("Shots"));
        if (kind == QLatin1String("file"))
            w.folder.writeBytes(QStringLiteral("Shots"), "x");
        w.preferences.folder = target;
        w.start();
        QCOMPARE(w.manager->screenshotDir(), target);
        QVERIFY(w.manager->items().isEmpty());
        QVERIFY(!w.manager->isWatching());

        // Made later, it is still not followed.
        QFile::remove(target);
        QVERIFY(QDir().mkdir(target));
        QImage(4, 4, QImage::Format_RGB32).save(target + QStringLiteral("/Screenshot 1.png"));
        QCOMPARE(w.watcher.fire(target), 0);
        w.clock.advance(ScreenshotManager::addDelay);
        QVERIFY(w.manager->items().isEmpty());
    }

    // The watch's action and the delayed reads do nothing once the list is gone.
    void goneBeforeItsDelayedRead() {
        World w;
        w.start();
        w.folder.writeImage(QStringLiteral("Screenshot 1.png"));
        w.watcher.fire(w.folder.path());
        w.manager.reset();
        w.clock.advance(ScreenshotManager::addDelay);
        QCOMPARE(w.watcher.fire(w.folder.path()), 0);
    }
};

QTEST_GUILESS_MAIN(tst_ScreenshotManager)
#include "tst_ScreenshotManager.moc"
