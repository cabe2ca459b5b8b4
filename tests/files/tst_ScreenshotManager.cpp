#include "files/ScreenshotManager.h"
#include "files/ScreenshotThumbnails.h"

#include "FlatPng.h"
#include "NamedPipe.h"
#include "ScreenshotWorld.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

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

// Gradients, flat blocks, thin lines and (with alpha) a half-transparent band: every way of scaling shows on it.
QImage detailedPicture(QSize size, bool alpha) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), 255 - x * 200 / size.width());
    }
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 10, size.height() / 8, size.width() / 3, size.height() / 4),
                     QColor(250, 220, 40));
    painter.fillRect(QRect(size.width() / 2, size.height() / 2, size.width() / 3, size.height() / 3),
                     QColor(20, 20, 30));
    painter.setPen(QPen(Qt::white, 1));
    for (int x = 0; x < size.width(); x += 37)
        painter.drawLine(x, 0, x, size.height() - 1);
    if (alpha) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, size.height() * 3 / 4, size.width(), size.height() / 4), QColor(255, 255, 255, 90));
        painter.fillRect(QRect(0, 0, size.width() / 6, size.height() / 6), Qt::transparent);
    }
    return image;
}

// The largest difference of one channel between two thumbnails, and the mean of all channels' differences.
std::pair<int, double> difference(const QImage& a, const QImage& b) {
    int largest = 0;
    qint64 total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                largest = std::max(largest, std::abs(d));
                total += std::abs(d);
            }
        }
    }
    return {largest, double(total) / (4.0 * a.width() * a.height())};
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
        QCOMPARE(ScreenshotThumbnails::read(path, 200).has_value(), image);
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
        QVERIFY(!ScreenshotThumbnails::read(w.folder.file(QStringLiteral("Screenshot 1.png")), 200));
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
        QVERIFY(w.settle());
        w.advance(ScreenshotManager::addDelay - 0.01);
        QCOMPARE(w.manager->items().size(), 50);
        w.advance(0.01);
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot new.png"} + reversed(shots.mid(5)));
        QCOMPARE(w.manager->unseenCount(), 1);

        // Any other file saved there lists the folder again and adds nothing.
        w.folder.writeBytes(QStringLiteral("other.txt"), "x");
        w.change();
        QCOMPARE(w.manager->items().size(), 51);
        QCOMPARE(w.manager->unseenCount(), 1);
    }

    // A folder event that names its entries has those alone looked at, whatever else the folder holds: a screenshot
    // it does not name waits for an event that does. Named, a new one comes in on top, one that went leaves the list,
    // one written again comes in again as new; other names add nothing.
    void namedEventsLookAtTheirNamesAlone() {
        World w;
        const QStringList shots = ScreenshotFolder::numbered(3);
        w.folder.writeInOrder(shots);
        w.start();
        const QStringList old = reversed(shots);
        QCOMPARE(names(w.manager->items()), old);
        const auto named = [&w](const QList<QByteArray>& entries) {
            QCOMPARE(w.watcher.fire(w.folder.path(), entries), 1);
            QVERIFY(w.settle());
            w.advance(ScreenshotManager::addDelay);
        };

        w.folder.writeImage(QStringLiteral("Screenshot a.png"));
        w.folder.writeImage(QStringLiteral("Screenshot b.png"));
        w.folder.writeBytes(QStringLiteral("notes.txt"), "x");
        named({"Screenshot a.png", "notes.txt"});
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot a.png"} + old);
        QCOMPARE(w.manager->unseenCount(), 1);

        QVERIFY(QFile::remove(w.folder.file(QStringLiteral("Screenshot a.png"))));
        named({"Screenshot a.png", "Screenshot b.png"});
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot b.png"} + old);
        QCOMPARE(w.manager->unseenCount(), 2);

        // Renamed inside the folder: the event names both.
        QVERIFY(QFile::rename(w.folder.file(old.last()), w.folder.file(QStringLiteral("Screenshot c.png"))));
        w.folder.writeImage(old.first(), QSize(20, 10), Qt::red);
        named({old.last().toUtf8(), "Screenshot c.png", old.first().toUtf8()});
        const QStringList now = names(w.manager->items());
        QCOMPARE(now.size(), 4);
        QCOMPARE(QSet<QString>(now.begin(), now.begin() + 2),
                 QSet<QString>({QStringLiteral("Screenshot c.png"), old.first()}));
        QCOMPARE(now.mid(2), QStringList({QStringLiteral("Screenshot b.png"), old.at(1)}));
        QCOMPARE(w.manager->unseenCount(), 4);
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
        w.advance(ScreenshotManager::addDelay);
        QVERIFY(w.manager->items().isEmpty());

        // Filled without another folder event: the retry alone takes it in.
        w.folder.writeBytes(name, bytes);
        w.advance(ScreenshotManager::addDelay);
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
            w.advance(ScreenshotManager::addDelay);
        QCOMPARE(w.clock.pendingCount(), 0);
        QVERIFY(w.manager->items().isEmpty());

        QFile::remove(w.folder.file(name));
        QFile::copy(good, w.folder.file(name));
        w.change();
        QCOMPARE(names(w.manager->items()), QStringList{name});
    }

    // A screenshot written again under its name (tools that save under a fixed name do it for every shot) is a
    // new screenshot: on top, counted as unseen, a new tile showing the new picture with its size and date. A
    // write cut short never shows; of writes in quick succession the last is what stays.
    void writtenAgain_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("in place") << "in place";
        QTest::newRow("renamed over it") << "renamed over";
        QTest::newRow("same size, same second") << "same second";
        QTest::newRow("cut short first") << "cut short";
        QTest::newRow("three times in quick succession") << "three times";
        QTest::newRow("as another kind of picture") << "jpeg";
    }
    void writtenAgain() {
        QFETCH(QString, how);
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(2));
        w.start();
        const QString path = w.folder.file(QStringLiteral("Screenshot 000.png"));
        const ScreenshotItem before = w.manager->items().last();
        QCOMPARE(before.url.toLocalFile(), path);
        const QColor colour(200, 30, 30);
        const auto bytesOf = [&w](const QString& name, QSize size, QColor fill) {
            QFile file(w.folder.writeImage(name, size, fill));
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            file.remove();
            return bytes;
        };
        const auto writeInPlace = [&path](const QByteArray& bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        const QByteArray picture = bytesOf(QStringLiteral("scratch.png"), QSize(64, 48), colour);
        if (how == QLatin1String("in place")) {
            writeInPlace(picture);
        } else if (how == QLatin1String("renamed over")) {
            const QString scratch = w.folder.writeBytes(QStringLiteral(".scratch"), picture);
            QCOMPARE(::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()), 0);
        } else if (how == QLatin1String("same second")) {
            const QByteArray same = bytesOf(QStringLiteral("scratch.png"), QSize(16, 9), colour);
            QCOMPARE(same.size(), QFileInfo(path).size());
            const qint64 second = before.thumbnail.modified;
            writeInPlace(same);
            const timespec when = {time_t(second), 999'999'999};
            const timespec times[2] = {when, when};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        } else if (how == QLatin1String("cut short")) {
            writeInPlace(picture.left(picture.size() / 2));
            w.change();
            for (int i = 0; i < ScreenshotManager::unchangedRetries + 2; ++i)
                w.advance(ScreenshotManager::addDelay);
            QCOMPARE(w.manager->items().size(), 2);
            QCOMPARE(w.manager->items().last().id, before.id);
            QCOMPARE(w.manager->unseenCount(), 0);
            writeInPlace(picture);
        } else if (how == QLatin1String("three times")) {
            writeInPlace(bytesOf(QStringLiteral("scratch.png"), QSize(30, 30), Qt::green));
            w.watcher.fire(w.folder.path());
            QVERIFY(w.settle());
            writeInPlace(bytesOf(QStringLiteral("scratch.png"), QSize(20, 40), Qt::yellow));
            w.watcher.fire(w.folder.path());
            w.advance(ScreenshotManager::addDelay / 2);
            writeInPlace(picture);
        } else if (how == QLatin1String("jpeg")) {
            writeInPlace(bytesOf(QStringLiteral("scratch.jpg"), QSize(64, 48), colour));
        }
        w.change();
        w.advance(ScreenshotManager::addDelay);

        QCOMPARE(w.manager->items().size(), 2);
        const ScreenshotItem after = w.manager->items().first();
        QCOMPARE(after.url.toLocalFile(), path);
        QVERIFY(after.id != before.id);
        QCOMPARE(w.manager->unseenCount(), 1);
        const std::optional<ThumbnailCache::Stamp> stamp = ThumbnailCache::stampOf(path);
        QVERIFY(stamp);
        QCOMPARE(after.thumbnail, *stamp);
        QCOMPARE(after.size, ScreenshotManager::fileSizeText(QFileInfo(path).size()));
        QCOMPARE(after.date, QFileInfo(path).lastModified());
        const std::optional<QImage> shown =
            ScreenshotThumbnails::make({path, after.thumbnail, 32, 0}, w.manager->thumbnails()->cache());
        QVERIFY(shown);
        const QColor centre = shown->pixelColor(shown->width() / 2, shown->height() / 2);
        QVERIFY2(std::abs(centre.red() - colour.red()) <= 8 && std::abs(centre.green() - colour.green()) <= 8 &&
                     std::abs(centre.blue() - colour.blue()) <= 8,
                 qPrintable(centre.name()));
        QCOMPARE(w.clock.pendingCount(), 0);
    }

    // A folder event returns at once: the folder is listed on another thread, and what the event brought is taken
    // in once the listing is in.
    void eventsAreListedOffTheMainThread() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(3));
        w.start();
        w.folder.writeImage(QStringLiteral("Screenshot new.png"));
        w.watcher.fire(w.folder.path());
        QVERIFY(w.manager->isReading());
        QCOMPARE(w.clock.pendingCount(), 0);
        QVERIFY(w.settle());
        QCOMPARE(w.clock.pendingCount(), 1);
        w.advance(ScreenshotManager::addDelay);
        QCOMPARE(names(w.manager->items()),
                 QStringList{"Screenshot new.png"} + reversed(ScreenshotFolder::numbered(3)));
    }

    // A burst of changes, their events coming while the folder is being listed: the list ends as the folder is.
    void burstOfChanges() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(4));
        w.start();
        QVERIFY(QFile::rename(w.folder.file(QStringLiteral("Screenshot 001.png")),
                              w.folder.file(QStringLiteral("Screenshot renamed.png"))));
        w.watcher.fire(w.folder.path());
        QVERIFY(QFile::remove(w.folder.file(QStringLiteral("Screenshot 002.png"))));
        w.watcher.fire(w.folder.path());
        w.folder.writeImage(QStringLiteral("Screenshot added.png"));
        w.watcher.fire(w.folder.path());
        w.folder.writeBytes(QStringLiteral("notes.txt"), "x");
        w.change();
        QStringList listed = names(w.manager->items());
        listed.sort();
        QCOMPARE(listed, QStringList({"Screenshot 000.png", "Screenshot 003.png", "Screenshot added.png",
                                      "Screenshot renamed.png"}));
        QCOMPARE(w.manager->unseenCount(), 2);
        QCOMPARE(w.clock.pendingCount(), 0);
    }

    // A file deleted while it waits for its read is dropped quietly.
    void deletedBeforeItsRead() {
        World w;
        w.start();
        const QString path = w.folder.writeImage(QStringLiteral("Screenshot 1.png"));
        w.watcher.fire(w.folder.path());
        QVERIFY(w.settle());
        QFile::remove(path);
        w.advance(ScreenshotManager::addDelay);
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

    // A copy puts the file's own bytes on the clipboard under the type its content has, read on a worker and never
    // decoded; one that cannot be made leaves the clipboard as it was and says why, for a while.
    void copy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("failure");
        QTest::newRow("PNG") << "Screenshot 1.png"
                             << ""
                             << "image/png"
                             << "";
        QTest::newRow("JPEG") << "Screenshot 1.jpg"
                              << ""
                              << "image/jpeg"
                              << "";
        QTest::newRow("TIFF") << "Screenshot 1.tiff"
                              << ""
                              << "image/tiff"
                              << "";
        QTest::newRow("one pixel") << "Screenshot 1.png"
                                   << "one pixel"
                                   << "image/png"
                                   << "";
        QTest::newRow("32000 x 32000") << "Screenshot 1.png"
                                       << "huge"
                                       << "image/png"
                                       << "";
        QTest::newRow("replaced by a JPEG") << "Screenshot 1.png"
                                            << "jpeg inside"
                                            << "image/jpeg"
                                            << "";
        // Only the header is read: what the file holds goes as it is.
        QTest::newRow("PNG cut in its pixels") << "Screenshot 1.png"
                                               << "cut"
                                               << "image/png"
                                               << "";
        QTest::newRow("PNG cut in its header") << "Screenshot 1.png"
                                               << "truncated"
                                               << ""
                                               << "holds no picture";
        QTest::newRow("file deleted") << "Screenshot 1.png"
                                      << "deleted"
                                      << ""
                                      << "the file is no longer there";
        QTest::newRow("no longer a picture") << "Screenshot 1.png"
                                             << "garbled"
                                             << ""
                                             << "holds no picture";
        QTest::newRow("emptied") << "Screenshot 1.png"
                                 << "empty"
                                 << ""
                                 << "holds no picture";
        QTest::newRow("a pipe now") << "Screenshot 1.png"
                                    << "pipe"
                                    << ""
                                    << "cannot be read";
        QTest::newRow("wider than allowed") << "Screenshot 1.png"
                                            << "too wide"
                                            << ""
                                            << "larger than 32768 pixels on a side";
        QTest::newRow("clipboard refuses") << "Screenshot 1.png"
                                           << "refused"
                                           << ""
                                           << "the clipboard did not take it";
    }
    void copy() {
        QFETCH(QString, name);
        QFETCH(QString, trouble);
        QFETCH(QString, type);
        QFETCH(QString, failure);
        World w;
        const QString path = w.folder.writeImage(name, QSize(640, 400));
        w.start();
        QCOMPARE(w.manager->itemCount(), 1);
        w.pasteboard.copyText(QStringLiteral("before"));
        std::unique_ptr<NamedPipe> pipe;
        if (trouble == QLatin1String("one pixel")) {
            w.folder.writeImage(name, QSize(1, 1));
        } else if (trouble == QLatin1String("huge")) {
            w.folder.writeBytes(name, flatPng(QSize(32000, 32000), Qt::white));
        } else if (trouble == QLatin1String("jpeg inside")) {
            QImage(300, 200, QImage::Format_RGB32).save(path, "JPG");
        } else if (trouble == QLatin1String("cut")) {
            QFile whole(path);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            const QByteArray complete = whole.readAll();
            w.folder.writeBytes(name, complete.left(complete.size() / 2));
        } else if (trouble == QLatin1String("truncated")) {
            w.folder.writeBytes(name, truncatedPng(path));
        } else if (trouble == QLatin1String("deleted")) {
            QFile::remove(path);
        } else if (trouble == QLatin1String("garbled")) {
            w.folder.writeBytes(name, "garbage");
        } else if (trouble == QLatin1String("empty")) {
            w.folder.writeBytes(name, {});
        } else if (trouble == QLatin1String("pipe")) {
            QFile::remove(path);
            pipe = std::make_unique<NamedPipe>(path);
            QVERIFY(pipe->made());
        } else if (trouble == QLatin1String("too wide")) {
            w.folder.writeBytes(name, flatPng(QSize(40000, 8), Qt::white));
        } else if (trouble == QLatin1String("refused")) {
            w.pasteboard.failWrites = true;
        }
        QFile file(path);
        const QByteArray bytes = !pipe && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QSignalSpy copied(w.manager.get(), &ScreenshotManager::imageCopied);
        QSignalSpy failed(w.manager.get(), &ScreenshotManager::copyFailureChanged);
        const qint64 changes = w.pasteboard.changeCount();

        w.manager->copyImageToPasteboard(w.manager->items().first());
        // The file is read on a worker: nothing has happened yet when the call returns.
        QCOMPARE(w.pasteboard.changeCount(), changes);
        QTRY_VERIFY(!copied.isEmpty() || !failed.isEmpty());

        if (!type.isEmpty()) {
            QCOMPARE(copied.count(), 1);
            QVERIFY(w.manager->copyFailure().isEmpty());
            QCOMPARE(w.pasteboard.formats(), QStringList{type});
            QCOMPARE(w.pasteboard.dataForFormat(type), bytes);
        } else {
            QVERIFY(copied.isEmpty());
            QVERIFY2(w.manager->copyFailure().contains(failure), qPrintable(w.manager->copyFailure()));
            QVERIFY2(w.manager->copyFailure().contains(QStringLiteral("\u201c%1\u201d").arg(name)),
                     qPrintable(w.manager->copyFailure()));
            if (trouble != QLatin1String("refused")) {
                QCOMPARE(w.pasteboard.changeCount(), changes);
                QCOMPARE(w.pasteboard.contents().string, std::optional<QString>("before"));
            }
            if (pipe)
                QVERIFY(!pipe->wasOpened());
            // The message stays a while, then goes.
            w.clock.advance(ScreenshotManager::copyFailureSeconds - 0.1);
            QVERIFY(!w.manager->copyFailure().isEmpty());
            w.clock.advance(0.1);
            QVERIFY(w.manager->copyFailure().isEmpty());
        }
        // The item stays listed with its thumbnail whatever happened to its file.
        QCOMPARE(w.manager->items().size(), 1);
    }

    // Of two copies asked for in quick succession the later is what the clipboard gets; the earlier, read by then,
    // is never written. A copy that works clears the message of one that did not.
    void theLaterOfTwoCopiesWins() {
        World w;
        w.folder.writeInOrder({QStringLiteral("Screenshot a.png"), QStringLiteral("Screenshot b.jpg")});
        w.start();
        QCOMPARE(w.manager->itemCount(), 2);
        const ScreenshotItem jpeg = w.manager->items().at(0);
        const ScreenshotItem png = w.manager->items().at(1);
        QFile::remove(png.url.toLocalFile());
        w.manager->copyImageToPasteboard(png);
        QTRY_VERIFY(!w.manager->copyFailure().isEmpty());

        QSignalSpy copied(w.manager.get(), &ScreenshotManager::imageCopied);
        w.folder.writeImage(QStringLiteral("Screenshot a.png"));
        const qint64 changes = w.pasteboard.changeCount();
        w.manager->copyImageToPasteboard(png);
        w.manager->copyImageToPasteboard(jpeg);
        QTRY_COMPARE(copied.count(), 1);
        QTest::qWait(100);
        QCOMPARE(copied.count(), 1);
        QCOMPARE(w.pasteboard.formats(), QStringList{"image/jpeg"});
        // Cleared and written once.
        QCOMPARE(w.pasteboard.changeCount(), changes + 2);
        QVERIFY(w.manager->copyFailure().isEmpty());
    }

    // No folder at the path at start: the list is empty and waits for one; made later, it is followed.
    void noFolderAtStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
    }
    void noFolderAtStart() {
        QFETCH(QString, kind);
        World w;
        const QString target = w.folder.file(QStringLiteral("Shots"));
        if (kind == QLatin1String("file"))
            w.folder.writeBytes(QStringLiteral("Shots"), "x");
        w.preferences.folder = target;
        w.start();
        QCOMPARE(w.manager->screenshotDir(), target);
        QVERIFY(w.manager->items().isEmpty());
        QVERIFY(w.manager->isWatching());

        QFile::remove(target);
        QVERIFY(QDir().mkdir(target));
        w.folder.writeImage(QStringLiteral("Shots/Screenshot 1.png"));
        QCOMPARE(w.watcher.pathChanged(target), 1);
        QVERIFY(w.settle());
        w.advance(ScreenshotManager::addDelay);
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot 1.png"});
        QCOMPARE(w.manager->unseenCount(), 1);
    }

    // The folder goes in one of many ways, and a folder comes back at its path: when it goes the list empties;
    // when it is back the list holds what it holds, each screenshot new and unseen, also those listed before it
    // went. `gone` and `back` are what happens to the folder "parent/Shots", which holds two screenshots at first;
    // `listed` is the list afterwards.
    void folderGoesAndComesBack_data() {
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QStringList>("listed");
        const QStringList fresh{"Screenshot 3.png"};
        QTest::newRow("deleted") << "deleted"
                                 << "made again" << fresh;
        QTest::newRow("replaced by a file") << "file"
                                            << "made again" << fresh;
        QTest::newRow("replaced by a link to itself") << "loop"
                                                      << "made again" << fresh;
        QTest::newRow("renamed away") << "renamed"
                                      << "made again" << fresh;
        QTest::newRow("renamed away and back") << "renamed"
                                               << "renamed back" << QStringList{"Screenshot 1.png", "Screenshot 2.png"};
        QTest::newRow("its parent deleted") << "parent"
                                            << "made again" << fresh;
        QTest::newRow("deleted, back as a link to another folder") << "deleted"
                                                                   << "link" << QStringList{"Screenshot 9.png"};
    }
    void folderGoesAndComesBack() {
        QFETCH(QString, gone);
        QFETCH(QString, back);
        QFETCH(QStringList, listed);
        World w;
        const QString parent = w.folder.file(QStringLiteral("parent"));
        const QString shots = parent + QStringLiteral("/Shots");
        QVERIFY(QDir().mkpath(shots));
        w.folder.writeInOrder(
            {QStringLiteral("parent/Shots/Screenshot 1.png"), QStringLiteral("parent/Shots/Screenshot 2.png")});
        w.preferences.folder = shots;
        w.start();
        QCOMPARE(w.manager->itemCount(), 2);

        const QString away = w.folder.file(QStringLiteral("away"));
        if (gone == QLatin1String("renamed")) {
            QVERIFY(QDir().rename(shots, away));
        } else if (gone == QLatin1String("parent")) {
            QVERIFY(QDir(parent).removeRecursively());
        } else {
            QVERIFY(QDir(shots).removeRecursively());
            if (gone == QLatin1String("file"))
                w.folder.writeBytes(QStringLiteral("parent/Shots"), "x");
            else if (gone == QLatin1String("loop"))
                QVERIFY(QFile::link(QStringLiteral("Shots"), shots));
        }
        QCOMPARE(w.watcher.pathChanged(shots), 1);
        QVERIFY(w.settle());
        w.advance(ScreenshotManager::addDelay);
        QVERIFY(w.manager->items().isEmpty());

        QFile::remove(shots);
        if (back == QLatin1String("renamed back")) {
            QVERIFY(QDir().rename(away, shots));
        } else if (back == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(w.folder.file(QStringLiteral("other"))));
            w.folder.writeImage(QStringLiteral("other/Screenshot 9.png"));
            QVERIFY(QFile::link(w.folder.file(QStringLiteral("other")), shots));
        } else {
            QVERIFY(QDir().mkpath(shots));
            w.folder.writeImage(QStringLiteral("parent/Shots/Screenshot 3.png"));
        }
        QCOMPARE(w.watcher.pathChanged(shots), 1);
        QVERIFY(w.settle());
        w.advance(ScreenshotManager::addDelay);
        QStringList names = ::names(w.manager->items());
        names.sort();
        QCOMPARE(names, listed);
        QCOMPARE(w.manager->unseenCount(), listed.size());
    }

    // A screenshot whose file has left the folder leaves the list at the next change of the folder.
    void deletedScreenshotLeaves() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(3));
        w.start();
        QVERIFY(QFile::remove(w.folder.file(QStringLiteral("Screenshot 001.png"))));
        w.change();
        QCOMPARE(names(w.manager->items()), QStringList({"Screenshot 002.png", "Screenshot 000.png"}));
    }

    // A thumbnail read at a reduced size looks like one drawn from the whole picture, whatever kind of file holds
    // it.
    void thumbnailsOfEveryKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("largest");
        QTest::newRow("PNG") << "png" << QSize(900, 600) << 6;
        QTest::newRow("PNG, odd size") << "png" << QSize(1001, 333) << 6;
        QTest::newRow("PNG with alpha") << "png alpha" << QSize(900, 600) << 6;
        QTest::newRow("grey PNG") << "png grey" << QSize(900, 600) << 6;
        QTest::newRow("palette PNG with alpha") << "png palette" << QSize(900, 600) << 6;
        QTest::newRow("16-bit PNG") << "png 16" << QSize(900, 600) << 6;
        QTest::newRow("upright PNG") << "png" << QSize(300, 1200) << 6;
        QTest::newRow("PNG smaller than the tile") << "png alpha" << QSize(120, 90) << 1;
        QTest::newRow("interlaced PNG") << "interlaced.png" << QSize(600, 400) << 6;
        QTest::newRow("interlaced PNG of one row") << "interlaced-3x1.png" << QSize(3, 1) << 2;
        QTest::newRow("JPEG") << "jpg" << QSize(900, 600) << 32;
        QTest::newRow("progressive JPEG") << "jpg progressive" << QSize(900, 600) << 32;
        QTest::newRow("grey JPEG") << "jpg grey" << QSize(900, 600) << 32;
        QTest::newRow("TIFF") << "tiff" << QSize(900, 600) << 1;
        QTest::newRow("PNG named .jpg") << "png as jpg" << QSize(900, 600) << 6;
    }
    void thumbnailsOfEveryKind() {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(int, largest);
        ScreenshotFolder folder;
        QString path;
        if (kind.endsWith(QLatin1String(".png"))) {
            path = QStringLiteral(STOWLY_TEST_DATA "/") + kind;
        } else {
            const QImage picture =
                detailedPicture(size, kind.contains(QLatin1String("alpha")) || kind.contains(QLatin1String("palette")));
            const QImage written =
                kind.contains(QLatin1String("grey"))      ? picture.convertToFormat(QImage::Format_Grayscale8)
                : kind.contains(QLatin1String("palette")) ? picture.convertToFormat(QImage::Format_Indexed8)
                : kind.contains(QLatin1String("16"))      ? picture.convertToFormat(QImage::Format_RGBA64)
                                                          : picture;
            const QByteArray format = kind.startsWith(QLatin1String("jpg")) ? "JPG"
                                      : kind == QLatin1String("tiff")       ? "TIFF"
                                                                            : "PNG";
            path = folder.file(QStringLiteral("Screenshot 1.") +
                               (kind.contains(QLatin1String("jpg")) ? QStringLiteral("jpg") : kind));
            QImageWriter writer(path, format);
            writer.setProgressiveScanWrite(kind.contains(QLatin1String("progressive")));
            QVERIFY2(writer.write(written), qPrintable(writer.errorString()));
        }
        const QImage whole(path);
        QCOMPARE(whole.size(), size);
        const std::optional<QImage> thumbnail = ScreenshotThumbnails::read(path, 200);
        QVERIFY(thumbnail);
        const QSize fitted = ScreenshotThumbnails::fittedSize(size, 200);
        QCOMPARE(thumbnail->size(), fitted);
        // Qt scales a palette picture by sampling, and every other format by averaging: the reference averages.
        const auto [most, mean] =
            difference(*thumbnail, whole.convertToFormat(QImage::Format_ARGB32)
                                       .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QVERIFY2(most <= largest && mean < 1.5, qPrintable(QStringLiteral("largest %1, mean %2").arg(most).arg(mean)));
    }

    // A picture far larger than it is shown gets its thumbnail without ever being decoded whole: Qt's own readers,
    // which decode whole pictures, are held here to a fraction of one, and the thumbnail still comes.
    void hugePicturesAreReadReduced_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("flat PNG") << "Screenshot 1.png" << QSize(5600, 5600) << QSize(200, 200);
        QTest::newRow("JPEG") << "Screenshot 1.jpg" << QSize(6000, 4000) << QSize(200, 133);
    }
    void hugePicturesAreReadReduced() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        World w;
        w.folder.writeImage(name, size, QColor(200, 30, 30));
        const int allowance = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(16);
        const auto restore = qScopeGuard([allowance] { QImageReader::setAllocationLimit(allowance); });
        w.start();
        QCOMPARE(w.manager->items().size(), 1);
        const ScreenshotItem item = w.manager->items().first();
        const std::optional<QImage> thumbnail = ScreenshotThumbnails::make(
            {item.url.toLocalFile(), item.thumbnail, 200, 0}, w.manager->thumbnails()->cache());
        QVERIFY(thumbnail);
        QCOMPARE(thumbnail->size(), shown);
        const QColor centre = thumbnail->pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(std::abs(centre.red() - 200) <= 2 && std::abs(centre.green() - 30) <= 2 &&
                     std::abs(centre.blue() - 30) <= 2,
                 qPrintable(centre.name()));
    }

    // Each screenshot taken in leaves its thumbnail in the desktop's thumbnail cache, as the programs sharing it
    // expect: named by the MD5 of the file's URI, carrying that URI and the file's modification time, readable by
    // its owner alone.
    void thumbnailsGoToTheDesktopCache() {
        World w;
        const QString first = w.folder.writeImage(QStringLiteral("Screenshot 1.png"), QSize(800, 500));
        w.start();
        QCOMPARE(w.manager->items().size(), 1);
        const QString second = w.folder.writeImage(QStringLiteral("Screenshot 2.png"), QSize(64, 64));
        w.change();
        QCOMPARE(w.manager->items().size(), 2);
        const QString root = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails");
        for (const auto& [path, size] : {std::pair(first, QSize(256, 160)), std::pair(second, QSize(64, 64))}) {
            const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
            const QString entry = root + QStringLiteral("/large/") +
                                  QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                                  QStringLiteral(".png");
            QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
            const QImage written(entry);
            QCOMPARE(written.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
            QCOMPARE(written.text(QStringLiteral("Thumb::MTime")),
                     QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
            QCOMPARE(written.size(), size);
            QCOMPARE(QFileInfo(entry).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
        }
        QCOMPARE(QFileInfo(root).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A later start takes a screenshot in on a good cache entry of it, without reading its picture (here no longer
    // one, while its size and modification time stay); an entry is never trusted once the file is not the one it
    // was made of.
    void aCacheEntryStandsForThePicture_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("listed");
        QTest::newRow("unchanged") << "" << 1;
        QTest::newRow("written again") << "modified" << 0;
        QTest::newRow("another size") << "size" << 0;
        QTest::newRow("entry deleted") << "entry" << 0;
    }
    void aCacheEntryStandsForThePicture() {
        QFETCH(QString, change);
        QFETCH(int, listed);
        World w;
        const QString path = w.folder.writeImage(QStringLiteral("Screenshot 1.png"), QSize(800, 500));
        w.start();
        QCOMPARE(w.manager->items().size(), 1);
        w.manager.reset();

        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        const qint64 size = QFileInfo(path).size();
        w.folder.writeBytes(QStringLiteral("Screenshot 1.png"),
                            QByteArray(change == QLatin1String("size") ? size + 1 : size, 'x'));
        // The very modification time it had, to the nanosecond; or ten seconds later.
        timespec modified = before.st_mtim;
        if (change == QLatin1String("modified"))
            modified.tv_sec += 10;
        const timespec times[2] = {modified, modified};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        if (change == QLatin1String("entry")) {
            QDir cache(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails/large"));
            QVERIFY(cache.removeRecursively());
        }
        w.start();
        QCOMPARE(w.manager->items().size(), listed);
    }

    // A named pipe that passes for a screenshot is never opened: opening it would wait for a writer for good.
    // Creation and later folder events go on as if it were a file that holds no picture.
    void pipesAreNeverOpened_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("there at creation") << "creation";
        QTest::newRow("a link to one, there at creation") << "link";
        QTest::newRow("made later") << "later";
    }
    void pipesAreNeverOpened() {
        QFETCH(QString, when);
        World w;
        w.folder.writeInOrder({QStringLiteral("Screenshot 1.png")});
        const QString pipePath =
            w.folder.file(when == QLatin1String("link") ? QStringLiteral("pipe") : QStringLiteral("Screenshot 2.png"));
        std::unique_ptr<NamedPipe> pipe;
        if (when != QLatin1String("later")) {
            pipe = std::make_unique<NamedPipe>(pipePath);
            if (when == QLatin1String("link"))
                QVERIFY(QFile::link(pipePath, w.folder.file(QStringLiteral("Screenshot 2.png"))));
        }
        w.start();
        if (!pipe) {
            pipe = std::make_unique<NamedPipe>(pipePath);
            w.change();
        }
        QVERIFY(pipe->made());
        // Folder events and the retries of a file that reads no picture.
        w.change();
        for (int i = 0; i < ScreenshotManager::unchangedRetries + 2; ++i)
            w.advance(ScreenshotManager::addDelay);
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot 1.png"});
        QVERIFY(!pipe->wasOpened());
        QCOMPARE(w.clock.pendingCount(), 0);
    }

    // Creation reads no picture: the list fills in afterwards, each screenshot at its place newest first, whatever
    // order the thumbnails are ready in (the newest, far larger, is ready last).
    void creationReadsNothingAndFillsInNewestFirst() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(6));
        w.folder.writeInOrder({QStringLiteral("Screenshot big.png")},
                              [](const QString& path) { detailedPicture(QSize(4000, 3000), false).save(path, "PNG"); });
        QSignalSpy changed(&w.make(), &ScreenshotManager::itemsChanged);
        QVERIFY(w.manager->items().isEmpty());
        QVERIFY(w.manager->isReading());
        QVERIFY(w.manager->isWatching());
        QVERIFY(w.settle());
        QCOMPARE(names(w.manager->items()),
                 QStringList{"Screenshot big.png"} + reversed(ScreenshotFolder::numbered(6)));
        QCOMPARE(changed.size(), 7);
        QCOMPARE(w.manager->unseenCount(), 0);
    }

    // A screenshot saved while the folder is being listed at creation comes in once, whether the listing saw it or
    // the folder event that followed.
    void savedWhileListed() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(2));
        w.make();
        w.folder.writeImage(QStringLiteral("Screenshot new.png"));
        w.watcher.fire(w.folder.path());
        QVERIFY(w.settle());
        w.advance(ScreenshotManager::addDelay);
        QStringList listed = names(w.manager->items());
        listed.sort();
        QCOMPARE(listed, QStringList({"Screenshot 000.png", "Screenshot 001.png", "Screenshot new.png"}));
    }

    // "Clear" while the first listing is still being read leaves the list empty: nothing of it arrives afterwards.
    void clearedWhileListed() {
        World w;
        w.folder.writeInOrder(ScreenshotFolder::numbered(5));
        w.make();
        w.manager->clearAll();
        QVERIFY(w.settle());
        QVERIFY(w.manager->items().isEmpty());
        w.folder.writeImage(QStringLiteral("Screenshot new.png"));
        w.change();
        QCOMPARE(names(w.manager->items()), QStringList{"Screenshot new.png"});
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
