#include "files/ScreenshotThumbnails.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

ScreenshotThumbnails::Want want(const QString& path, int side, int radius = 0) {
    return {path, *ThumbnailCache::stampOf(path), side, radius};
}

} // namespace

class tst_ScreenshotThumbnails : public QObject {
    Q_OBJECT

private slots:
    // A thumbnail is as big as the picture shown: fitted into the tile, its proportions kept, enlarged when the
    // picture is smaller.
    void fittedToTheTile_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide") << QSize(4000, 1000) << QSize(200, 50);
        QTest::newRow("tall") << QSize(1000, 2000) << QSize(100, 200);
        QTest::newRow("square") << QSize(300, 300) << QSize(200, 200);
        QTest::newRow("smaller than the tile") << QSize(40, 20) << QSize(200, 100);
        QTest::newRow("one pixel high") << QSize(32000, 1) << QSize(200, 1);
    }
    void fittedToTheTile() {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        const QString path = writePicture(dir, QStringLiteral("Screenshot 1.png"), size, QColor(200, 30, 30));
        const ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
        const std::optional<QImage> made = ScreenshotThumbnails::make(want(path, 200), cache);
        QVERIFY(made);
        QCOMPARE(made->size(), shown);
        QCOMPARE(made->pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 30, 30));
        // Its entry was written for next time, at the cache's size and never enlarged.
        const std::optional<QImage> entry =
            cache.read(path, ThumbnailCache::Flavor::large, *ThumbnailCache::stampOf(path));
        QVERIFY(entry);
        QVERIFY(entry->width() <= std::min(256, size.width()) && entry->height() <= std::min(256, size.height()));
    }

    // The corners are rounded off in the picture itself: transparent in the corner, opaque inside.
    void roundedCorners() {
        QTemporaryDir dir;
        const QString path = writePicture(dir, QStringLiteral("Screenshot 1.png"), QSize(800, 500), Qt::white);
        const std::optional<QImage> made =
            ScreenshotThumbnails::make(want(path, 160, 12), ThumbnailCache(dir.filePath(QStringLiteral("t"))));
        QVERIFY(made);
        QCOMPARE(qAlpha(made->pixel(0, 0)), 0);
        QCOMPARE(qAlpha(made->pixel(159, 99)), 0);
        QCOMPARE(qAlpha(made->pixel(80, 50)), 255);
        QCOMPARE(qAlpha(made->pixel(12, 0)), 255);
    }

    // A good entry is shown without reading the picture: here the file no longer holds one, or is gone, while the
    // item stays with the thumbnail it was listed with. Without an entry the file decides.
    void entryOrFile_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<bool>("shown");
        QTest::newRow("entry") << "" << true << true;
        QTest::newRow("entry, file garbled") << "garbled" << true << true;
        QTest::newRow("entry, file gone") << "gone" << true << true;
        QTest::newRow("no entry") << "" << false << true;
        QTest::newRow("no entry, file garbled") << "garbled" << false << false;
        QTest::newRow("no entry, file gone") << "gone" << false << false;
    }
    void entryOrFile() {
        QFETCH(QString, trouble);
        QFETCH(bool, entry);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        const QString path = writePicture(dir, QStringLiteral("Screenshot 1.png"), QSize(800, 500), Qt::green);
        const ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
        const std::optional<ThumbnailCache::Stamp> listed = ScreenshotThumbnails::prepare(path, cache);
        QVERIFY(listed);
        if (!entry)
            QVERIFY(QFile::remove(cache.entryPath(path, ThumbnailCache::Flavor::large)));
        if (trouble == QLatin1String("garbled")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
            file.write(QByteArray(int(file.size()), 'x'));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        } else if (trouble == QLatin1String("gone")) {
            QVERIFY(QFile::remove(path));
        }
        const std::optional<QImage> made = ScreenshotThumbnails::make({path, *listed, 168, 0}, cache);
        QCOMPARE(made.has_value(), shown);
        if (made) {
            QCOMPARE(made->size(), QSize(168, 105));
            QCOMPARE(made->pixelColor(84, 52), QColor(Qt::green));
        }
    }

    // However many tiles asked, what is held stays within the budget, the most recently asked for kept.
    void heldWithinTheBudget() {
        QTemporaryDir dir;
        ScreenshotThumbnails thumbnails(ThumbnailCache(dir.filePath(QStringLiteral("thumbnails"))));
        const int count = 100;
        QList<ScreenshotThumbnails::Want> wants;
        for (int i = 0; i < count; ++i)
            wants.append(
                want(writePicture(dir, QStringLiteral("Screenshot %1.png").arg(i), QSize(300, 300), Qt::blue), 256));
        QCOMPARE(qint64(256 * 256 * 4) * count > ScreenshotThumbnails::budgetBytes, true);
        int delivered = 0;
        std::vector<std::unique_ptr<ScreenshotThumbnails::Ticket>> tickets;
        for (const ScreenshotThumbnails::Want& w : wants) {
            tickets.push_back(thumbnails.request(w, [&delivered](const QImage& image) {
                if (!image.isNull())
                    ++delivered;
            }));
            // One at a time, so the order they are held in is the order asked.
            QTRY_COMPARE(delivered, int(tickets.size()));
        }
        QVERIFY(thumbnails.heldBytes() <= ScreenshotThumbnails::budgetBytes);
        QVERIFY(thumbnails.heldCount() < count);
        QVERIFY(thumbnails.heldCount() >= 32);
        QVERIFY(!thumbnails.held(wants.last()).isNull());
        QVERIFY(thumbnails.held(wants.first()).isNull());
    }

    // A tile gone before its thumbnail was read never hears of it.
    void droppedTicketsAreNotServed() {
        QTemporaryDir dir;
        ScreenshotThumbnails thumbnails(ThumbnailCache(dir.filePath(QStringLiteral("thumbnails"))));
        const QString path = writePicture(dir, QStringLiteral("Screenshot 1.png"), QSize(800, 500), Qt::blue);
        int calls = 0;
        thumbnails.request(want(path, 160), [&calls](const QImage&) { ++calls; }).reset();
        bool served = false;
        auto kept = thumbnails.request(want(path, 120), [&served](const QImage& image) { served = !image.isNull(); });
        QTRY_VERIFY(served);
        QTest::qWait(50);
        QCOMPARE(calls, 0);
    }
};

QTEST_MAIN(tst_ScreenshotThumbnails)
#include "tst_ScreenshotThumbnails.moc"
