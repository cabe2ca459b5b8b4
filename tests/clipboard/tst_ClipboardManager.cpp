#include "clipboard/ClipboardManager.h"

#include "base/SettingsManager.h"

#include "ClipboardWorld.h"
#include "FlatPng.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using DataType = platform::Pasteboard::DataType;

Q_DECLARE_METATYPE(FakePasteboard::Contents)

namespace {

QImage solidImage(QColor color, QSize size = QSize(8, 6)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QStringList previews(const QList<ClipboardItem>& items) {
    QStringList list;
    for (const ClipboardItem& item : items)
        list.append(item.preview());
    return list;
}

} // namespace

class tst_ClipboardManager : public QObject {
    Q_OBJECT

    // Each test gets a fresh world: pasteboard, desktop, clock, settings and a monitoring manager.
    struct World : ClipboardWorld {
        explicit World(bool monitoring = true) {
            workspace.setFrontmost(QStringLiteral("Editor"));
            if (monitoring)
                manager.startMonitoring();
        }
        void copyText(const QString& text, const QString& app = QStringLiteral("Editor")) {
            workspace.setFrontmost(app);
            pasteboard.copyText(text);
        }
        void poll() { clock.advance(0.5); }
    };

private slots:
    void contentOnThePasteboardAtStartIsNotCaptured() {
        World world(false);
        world.pasteboard.copyText(QStringLiteral("before launch"));
        world.manager.startMonitoring();
        world.poll();
        world.poll();
        QVERIFY(world.manager.items().isEmpty());

        world.copyText(QStringLiteral("after launch"), QStringLiteral("Terminal"));
        world.poll();
        QCOMPARE(previews(world.manager.items()), QStringList{"after launch"});
        QCOMPARE(world.manager.items()[0].sourceApp, std::optional<QString>("Terminal"));
        QCOMPARE(world.manager.items()[0].timestamp, world.clock.now());
    }

    void anUnchangedPasteboardIsNeverRead() {
        World world;
        world.copyText(QStringLiteral("one"));
        world.poll();
        const int reads = world.pasteboard.contentReads;
        const int asks = world.workspace.asks;
        for (int i = 0; i < 10; ++i)
            world.poll();
        QCOMPARE(world.pasteboard.contentReads, reads);
        QCOMPARE(world.workspace.asks, asks);
    }

    // Ticks fall every 0.5 s from the start of monitoring, but only a change of the pasteboard arms one: an idle
    // pasteboard keeps nothing scheduled, and a change is taken at the next tick of that grid, once.
    void onlyAChangeArmsTheNextTick_data() {
        QTest::addColumn<double>("changeAt");
        QTest::addColumn<double>("tickAt");
        QTest::newRow("before the first tick") << 0.1 << 0.5;
        QTest::newRow("between ticks, after a minute") << 60.2 << 60.5;
        QTest::newRow("right after a tick") << 60.501 << 61.0;
        QTest::newRow("right before a tick") << 60.999 << 61.0;
        QTest::newRow("on a tick") << 61.0 << 61.5;
    }
    void onlyAChangeArmsTheNextTick() {
        QFETCH(double, changeAt);
        QFETCH(double, tickAt);
        World world;
        QCOMPARE(world.clock.pendingCount(), 0);
        world.clock.advance(changeAt);
        QCOMPARE(world.clock.pendingCount(), 0);
        QCOMPARE(world.pasteboard.contentReads, 0);

        world.copyText(QStringLiteral("first"));
        world.copyText(QStringLiteral("second"));
        QCOMPARE(world.clock.pendingCount(), 1);
        QVERIFY(world.clock.nextDue());
        QVERIFY2(qAbs(*world.clock.nextDue() - tickAt) < 1e-6, qPrintable(QString::number(*world.clock.nextDue())));
        world.clock.advance(tickAt - changeAt - 0.0005);
        QVERIFY(world.manager.items().isEmpty());
        world.clock.advance(0.0005);
        QCOMPARE(previews(world.manager.items()), QStringList{"second"});
        QCOMPARE(world.manager.items()[0].timestamp, world.clock.now());

        const int reads = world.pasteboard.contentReads;
        QCOMPARE(world.clock.pendingCount(), 0);
        world.clock.advance(30);
        QCOMPARE(world.pasteboard.contentReads, reads);
    }

    void aChangeWhileStoppedArmsNothing() {
        World world;
        world.manager.stopMonitoring();
        world.copyText(QStringLiteral("unseen"));
        QCOMPARE(world.clock.pendingCount(), 0);
        // This process's own writes move the counter too; their tick finds nothing new.
        world.manager.startMonitoring();
        QVERIFY(world.manager.copyToPasteboard(
            world.manager.addItem(ClipboardContent::fromText(QStringLiteral("mine")), {})));
        QCOMPARE(world.clock.pendingCount(), 1);
        world.poll();
        QCOMPARE(previews(world.manager.items()), QStringList{"mine"});
        QCOMPARE(world.clock.pendingCount(), 0);
    }

    void stoppingEndsThePoll() {
        World world;
        world.manager.stopMonitoring();
        QVERIFY(!world.manager.isMonitoring());
        world.copyText(QStringLiteral("unseen"));
        world.poll();
        QVERIFY(world.manager.items().isEmpty());
        // Restarting takes a fresh baseline: the copy made while stopped is not captured.
        world.manager.startMonitoring();
        world.poll();
        QVERIFY(world.manager.items().isEmpty());
    }

    void anEqualCopyPromotesTheEntryKeepingIdAndPin() {
        World world;
        world.copyText(QStringLiteral("alpha"), QStringLiteral("Mail"));
        world.poll();
        const ClipboardItem first = world.manager.items()[0];
        world.manager.togglePin(first.id);
        world.copyText(QStringLiteral("beta"));
        world.poll();
        world.poll();

        world.copyText(QStringLiteral("alpha"), QStringLiteral("Notes"));
        world.poll();
        QCOMPARE(previews(world.manager.items()), (QStringList{"alpha", "beta"}));
        const ClipboardItem promoted = world.manager.items()[0];
        QCOMPARE(promoted.id, first.id);
        QCOMPARE(promoted.sourceApp, std::optional<QString>("Notes"));
        QCOMPARE(promoted.timestamp, world.clock.now());
        QVERIFY(promoted.timestamp > first.timestamp);
        QVERIFY(world.manager.pinnedIds().contains(first.id));
        // Texts that differ only in letter case are different entries.
        world.copyText(QStringLiteral("ALPHA"));
        world.poll();
        QCOMPARE(world.manager.items().size(), 3);
    }

    void aPromotionWithoutSourceKeepsTheOldOne() {
        World world;
        world.copyText(QStringLiteral("shared"), QStringLiteral("Browser"));
        world.poll();
        world.workspace.frontmost.reset();
        world.pasteboard.copyText(QStringLiteral("shared"));
        world.poll();
        QCOMPARE(world.manager.items().size(), 1);
        QCOMPARE(world.manager.items()[0].sourceApp, std::optional<QString>("Browser"));

        // An application without a name counts as no source.
        world.workspace.setFrontmost(QString());
        world.pasteboard.copyText(QStringLiteral("nameless"));
        world.poll();
        QCOMPARE(world.manager.items()[0].sourceApp, std::nullopt);

        // A drop promotes an equal entry and names itself as the source.
        const ClipboardItem dropped =
            world.manager.addItem(ClipboardContent::fromText(QStringLiteral("shared")), QStringLiteral("Drop"));
        QCOMPARE(world.manager.items()[0].id, dropped.id);
        QCOMPARE(dropped.sourceApp, std::optional<QString>("Drop"));
        QCOMPARE(world.manager.items().size(), 2);
    }

    void blankTextIsConsumedAndNotReadAgain() {
        World world;
        world.copyText(QStringLiteral(" \n\t "));
        world.poll();
        QVERIFY(world.manager.items().isEmpty());
        QCOMPARE(world.manager.lastChangeCount(), world.pasteboard.changeCount());
        const int reads = world.pasteboard.contentReads;
        world.poll();
        QCOMPARE(world.pasteboard.contentReads, reads);

        // Blanks around real text are kept.
        world.copyText(QStringLiteral("  padded\n"));
        world.poll();
        QCOMPARE(world.manager.items()[0].content.text(), QStringLiteral("  padded\n"));
        QCOMPARE(world.manager.items()[0].preview(), QStringLiteral("padded"));
    }

    void contentKinds_data() {
        QTest::addColumn<FakePasteboard::Contents>("contents");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("preview");

        const QImage red = solidImage(Qt::red);
        const QImage blue = solidImage(Qt::blue, QSize(5, 5));
        const QByteArray attributed = R"({\rtf1\ansi{\fonttbl\f0 Helvetica;}\f0\b Bold words\par})";
        const QByteArray plainRtf = R"({\rtf1\ansi Unformatted words})";
        const QByteArray blankRtf = R"({\rtf1\ansi\b   \par})";

        FakePasteboard::Contents files;
        files.fileURLs = {QUrl::fromLocalFile("/home/ann/Reports/q1.pdf"), QUrl::fromLocalFile("/home/ann/b.txt")};
        files.string = QStringLiteral("q1.pdf b.txt");
        QTest::newRow("several files: the first") << files << int(ClipboardContent::Kind::FileURL) << "q1.pdf";

        FakePasteboard::Contents fileAndImage;
        fileAndImage.fileURLs = {QUrl::fromLocalFile("/tmp/shot.png")};
        fileAndImage.data.insert(DataType::PNG, encodedImage(red, "PNG"));
        QTest::newRow("file over image") << fileAndImage << int(ClipboardContent::Kind::FileURL) << "shot.png";

        FakePasteboard::Contents webLink;
        webLink.fileURLs = {QUrl("https://example.org/page")};
        webLink.string = QStringLiteral("https://example.org/page");
        QTest::newRow("web URL is text") << webLink << int(ClipboardContent::Kind::Text) << "https://example.org/page";

        FakePasteboard::Contents png;
        png.data.insert(DataType::PNG, encodedImage(blue, "PNG"));
        png.string = QStringLiteral("caption");
        QTest::newRow("PNG over text") << png << int(ClipboardContent::Kind::Image) << "Image";

        FakePasteboard::Contents broken;
        broken.data.insert(DataType::TIFF, QByteArray("not an image"));
        broken.string = QStringLiteral("fallback");
        QTest::newRow("undecodable image falls through") << broken << int(ClipboardContent::Kind::Text) << "fallback";

        FakePasteboard::Contents rich;
        rich.data.insert(DataType::RTF, attributed);
        rich.string = QStringLiteral("Bold words");
        QTest::newRow("attributed RTF") << rich << int(ClipboardContent::Kind::RTF) << "Bold words";

        FakePasteboard::Contents plain;
        plain.data.insert(DataType::RTF, plainRtf);
        plain.string = QStringLiteral("Unformatted words");
        QTest::newRow("RTF without attributes is text")
            << plain << int(ClipboardContent::Kind::Text) << "Unformatted words";

        FakePasteboard::Contents blank;
        blank.data.insert(DataType::RTF, blankRtf);
        blank.string = QStringLiteral("plain side");
        QTest::newRow("blank RTF is text") << blank << int(ClipboardContent::Kind::Text) << "plain side";
    }

    void contentKinds() {
        QFETCH(FakePasteboard::Contents, contents);
        QFETCH(int, kind);
        QFETCH(QString, preview);
        World world;
        world.pasteboard.copy(contents);
        world.poll();
        QCOMPARE(world.manager.items().size(), 1);
        QCOMPARE(int(world.manager.items()[0].content.kind()), kind);
        QCOMPARE(world.manager.items()[0].preview(), preview);
    }

    void tiffWinsOverPng() {
        World world;
        const QImage tiffImage = solidImage(Qt::green);
        FakePasteboard::Contents both;
        both.data.insert(DataType::TIFF, encodedImage(tiffImage, "TIFF"));
        both.data.insert(DataType::PNG, encodedImage(solidImage(Qt::red), "PNG"));
        world.pasteboard.copy(both);
        world.poll();
        QCOMPARE(world.manager.items().size(), 1);
        const QImage captured = world.manager.items()[0].content.image();
        QCOMPARE(captured.size(), tiffImage.size());
        QCOMPARE(captured.pixelColor(0, 0), QColor(Qt::green));
    }

    void aLargeCopyIsMadeAfterThePoll_data() {
        QTest::addColumn<FakePasteboard::Contents>("contents");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("preview");

        FakePasteboard::Contents text;
        text.string = QString(400 * 1024, QLatin1Char('y')) + QStringLiteral(" end");
        QTest::newRow("text of 800 KB") << text << int(ClipboardContent::Kind::Text)
                                        << QString(120, QLatin1Char('y')) + QChar(0x2026);

        FakePasteboard::Contents image;
        image.data.insert(DataType::PNG, encodedImage(noiseImage(600, 400, 7), "PNG"));
        image.string = QStringLiteral("caption");
        QTest::newRow("PNG of 1 MB") << image << int(ClipboardContent::Kind::Image) << "Image";
    }

    void aLargeCopyIsMadeAfterThePoll() {
        QFETCH(FakePasteboard::Contents, contents);
        QFETCH(int, kind);
        QFETCH(QString, preview);
        QVERIFY(contents.data.value(DataType::PNG).size() + contents.string.value_or(QString()).size() * 2 >
                clipboardInlineDecodeBytes);
        World world;
        world.copyText(QStringLiteral("small"));
        world.poll();
        world.workspace.setFrontmost(QStringLiteral("Viewer"));
        world.pasteboard.copy(contents);
        world.poll();
        QTRY_COMPARE(world.manager.items().size(), 2);
        QCOMPARE(int(world.manager.items()[0].content.kind()), kind);
        QCOMPARE(world.manager.items()[0].preview(), preview);
        // The source is the application in front at the poll.
        QCOMPARE(world.manager.items()[0].sourceApp, std::optional<QString>("Viewer"));
    }

    // A few kilobytes of PNG may hold a picture of many megapixels: it is decoded after the poll too.
    void aSmallFileOfALargePictureIsMadeAfterThePoll() {
        World world;
        QImage flat(3000, 3000, QImage::Format_RGB32);
        flat.fill(QColor(20, 120, 140));
        FakePasteboard::Contents contents;
        contents.data.insert(DataType::PNG, encodedImage(flat, "PNG"));
        QVERIFY(contents.data.value(DataType::PNG).size() < clipboardInlineDecodeBytes);
        world.pasteboard.copy(contents);
        world.poll();
        QVERIFY(world.manager.items().isEmpty());
        QTRY_COMPARE(world.manager.items().size(), 1);
        QCOMPARE(world.manager.items()[0].content.image().size(), QSize(3000, 3000));
    }

    void aNewerChangeWinsOverALargeOneStillBeingMade() {
        World world;
        FakePasteboard::Contents image;
        image.data.insert(DataType::PNG, encodedImage(noiseImage(600, 400, 7), "PNG"));
        world.pasteboard.copy(image);
        world.poll();
        world.copyText(QStringLiteral("newer"));
        world.poll();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(previews(world.manager.items()), QStringList{"newer"});

        // A copy-back made while a large copy is being read wins too.
        world.pasteboard.copy(image);
        world.poll();
        QVERIFY(world.manager.copyToPasteboard(world.manager.items()[0]));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(previews(world.manager.items()), QStringList{"newer"});
    }

    // Two copies of a picture make one entry exactly when their TIFF representations are the same, whatever
    // they were copied as. Small pictures are made inside the poll, large ones on a worker.
    void picturesFoldWhenTheirTiffIsTheSame_data() {
        QTest::addColumn<FakePasteboard::Contents>("first");
        QTest::addColumn<FakePasteboard::Contents>("second");
        QTest::addColumn<bool>("folded");

        const auto offer = [](DataType type, const QByteArray& bytes) {
            FakePasteboard::Contents contents;
            contents.data.insert(type, bytes);
            return contents;
        };
        // The largest never held whole: read a row at a time and compared by its pixels.
        for (const QSize size : {QSize(40, 30), QSize(600, 400), QSize(2400, 1800)}) {
            const QString made = size.width() > 2000  ? QStringLiteral(", too large to hold whole")
                                 : size.width() > 100 ? QStringLiteral(", on a worker")
                                                      : QString();
            const QImage picture = noiseImage(size.width(), size.height(), 3);
            const QByteArray png = encodedImage(picture, "PNG");
            QImage onePixel = picture.copy();
            onePixel.setPixel(size.width() / 2, size.height() / 2,
                              picture.pixel(size.width() / 2, size.height() / 2) ^ 1);
            QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
            translucent.setPixel(1, 1, qRgba(10, 20, 30, 128));
            QByteArray loosePng;
            QBuffer buffer(&loosePng);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(100); // no compression: other bytes, the same pixels
            QVERIFY(writer.write(picture));
            QVERIFY(loosePng != png);

            QTest::addRow("the same PNG twice%s", qPrintable(made))
                << offer(DataType::PNG, png) << offer(DataType::PNG, png) << true;
            QTest::addRow("one pixel differs%s", qPrintable(made))
                << offer(DataType::PNG, png) << offer(DataType::PNG, encodedImage(onePixel, "PNG")) << false;
            QTest::addRow("the same pixels, other PNG bytes%s", qPrintable(made))
                << offer(DataType::PNG, png) << offer(DataType::PNG, loosePng) << true;
            QTest::addRow("as PNG, then as TIFF%s", qPrintable(made))
                << offer(DataType::PNG, png) << offer(DataType::TIFF, encodedImage(picture, "TIFF")) << true;
            // Read back, the TIFF's alpha comes premultiplied and the PNG's does not: other TIFF representations.
            if (size.width() > 2000)
                continue;
            QTest::addRow("translucent, as PNG, then as TIFF%s", qPrintable(made))
                << offer(DataType::PNG, encodedImage(translucent, "PNG"))
                << offer(DataType::TIFF, encodedImage(translucent, "TIFF")) << false;
        }
    }

    void picturesFoldWhenTheirTiffIsTheSame() {
        QFETCH(FakePasteboard::Contents, first);
        QFETCH(FakePasteboard::Contents, second);
        QFETCH(bool, folded);
        const auto decoded = [](const FakePasteboard::Contents& contents) {
            return QImage::fromData(contents.data.first());
        };
        // The fixture says what the rule says.
        QCOMPARE(tiffData(decoded(first)) == tiffData(decoded(second)), folded);

        World world;
        world.pasteboard.copy(first);
        world.poll();
        QTRY_COMPARE(world.manager.items().size(), 1);
        const ClipboardItem kept = world.manager.items()[0];
        world.workspace.setFrontmost(QStringLiteral("Viewer"));
        world.pasteboard.copy(second);
        world.poll();
        QTRY_COMPARE(world.manager.items()[0].sourceApp, std::optional<QString>("Viewer"));
        QCOMPARE(world.manager.items().size(), folded ? 1 : 2);
        QCOMPARE(world.manager.items()[0].id == kept.id, folded);
    }

    // Quitting while a picture another program copied is still being read (a flat screenshot of hundreds of
    // megapixels takes seconds): stopping the monitoring cuts the read short, so that the quit waits for nothing,
    // and no entry comes of it afterwards. Monitoring started again takes the next copy as before.
    void stoppingCutsShortAReadUnderWay() {
        World world;
        FakePasteboard::Contents huge;
        huge.data.insert(DataType::PNG, flatPng(QSize(16000, 16000), Qt::white));
        world.pasteboard.copy(huge);
        world.poll();
        world.manager.stopMonitoring();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(world.manager.items().isEmpty());

        world.manager.startMonitoring();
        world.copyText(QStringLiteral("after"));
        world.poll();
        QCOMPARE(previews(world.manager.items()), QStringList{"after"});
    }

    // A picture of a hundred and more megapixels in a small file (a flat screenshot) makes its entry, thumbnail
    // and fingerprint included, a row at a time; equal copies fold by their pixels.
    void hugePicturesMakeEntriesARowAtATime() {
        const QSize size(12000, 12000);
        const auto offer = [](const QByteArray& png) {
            FakePasteboard::Contents contents;
            contents.data.insert(DataType::PNG, png);
            return contents;
        };
        const QByteArray plain = flatPng(size, QColor(30, 60, 90));
        World world;
        world.pasteboard.copy(offer(plain));
        world.poll();
        QTRY_COMPARE_WITH_TIMEOUT(world.manager.items().size(), 1, 60000);
        const ClipboardItem first = world.manager.items()[0];
        QVERIFY(first.content.isLargeImage());
        QCOMPARE(first.content.imageData(), plain);
        const QImage thumbnail = first.content.thumbnail(ClipboardContent::thumbnailPixelHeight);
        QCOMPARE(thumbnail.size(), QSize(96, 96));
        QCOMPARE(thumbnail.pixelColor(40, 40), QColor(30, 60, 90));

        world.workspace.setFrontmost(QStringLiteral("Viewer"));
        world.pasteboard.copy(offer(plain));
        world.poll();
        QTRY_COMPARE_WITH_TIMEOUT(world.manager.items()[0].sourceApp, std::optional<QString>("Viewer"), 60000);
        QCOMPARE(world.manager.items().size(), 1);
        QCOMPARE(world.manager.items()[0].id, first.id);

        world.workspace.setFrontmost(QStringLiteral("Editor"));
        world.pasteboard.copy(offer(flatPng(size, QColor(30, 60, 90), QPoint(11999, 7000))));
        world.poll();
        QTRY_COMPARE_WITH_TIMEOUT(world.manager.items().size(), 2, 60000);
        QVERIFY(world.manager.items()[0].id != first.id);
    }

    // An image entry keeps the bytes it was copied as, not the decoded picture; beside an uncompressed TIFF, a
    // PNG of the same picture takes its place.
    void aPictureIsKeptAsItWasCopied_data() {
        QTest::addColumn<FakePasteboard::Contents>("contents");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("format");

        QImage picture(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
        const QByteArray png = encodedImage(picture, "PNG");
        const QByteArray tiff = encodedImage(picture, "TIFF");
        QVERIFY(png.size() < tiff.size());

        FakePasteboard::Contents pngOnly;
        pngOnly.data.insert(DataType::PNG, png);
        QTest::newRow("PNG") << pngOnly << png << QByteArray("png");
        FakePasteboard::Contents both;
        both.data.insert(DataType::TIFF, tiff);
        both.data.insert(DataType::PNG, png);
        QTest::newRow("TIFF and a PNG of the same picture") << both << png << QByteArray("png");
        FakePasteboard::Contents other = both;
        QImage changed = picture.copy();
        changed.setPixel(0, 0, qRgb(255, 255, 255));
        other.data.insert(DataType::PNG, encodedImage(changed, "PNG"));
        QTest::newRow("TIFF and a PNG of another picture") << other << tiff << QByteArray("tiff");
    }

    void aPictureIsKeptAsItWasCopied() {
        QFETCH(FakePasteboard::Contents, contents);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, format);
        World world;
        world.pasteboard.copy(contents);
        world.poll();
        QTRY_COMPARE(world.manager.items().size(), 1);
        const ClipboardContent& content = world.manager.items()[0].content;
        QCOMPARE(content.imageData(), kept);
        QCOMPARE(content.imageFormat(), format);
        // Whatever is kept, the picture is the one made from the preferred data.
        const QImage preferred = QImage::fromData(contents.data.first());
        QCOMPARE(tiffData(content.image()), tiffData(preferred));
        QCOMPARE(content.thumbnail(ClipboardContent::thumbnailPixelHeight).size(), QSize(144, 96));
    }

    void nothingReadableAddsNothing() {
        World world;
        FakePasteboard::Contents blankRtfOnly;
        blankRtfOnly.data.insert(DataType::RTF, R"({\rtf1\b   })");
        blankRtfOnly.string = QStringLiteral("   ");
        world.pasteboard.copy(blankRtfOnly);
        world.poll();
        world.pasteboard.copy({});
        world.poll();
        QVERIFY(world.manager.items().isEmpty());
    }

    void aSecretIsConsumedAndNeverCaptured() {
        World world;
        FakePasteboard::Contents secret;
        secret.string = QStringLiteral("hunter2");
        secret.concealed = true;
        world.pasteboard.copy(secret);
        world.poll();
        world.poll();
        QVERIFY(world.manager.items().isEmpty());
        QCOMPARE(world.manager.lastChangeCount(), world.pasteboard.changeCount());
        world.copyText(QStringLiteral("ordinary"));
        world.poll();
        QCOMPARE(previews(world.manager.items()), QStringList{"ordinary"});
    }

    void theDefaultLimitDropsTheOldest() {
        World world;
        for (int i = 1; i <= 101; ++i)
            world.manager.addItem(ClipboardContent::fromText(QString::number(i)), std::nullopt);
        QCOMPARE(world.manager.items().size(), 100);
        QCOMPARE(world.manager.items().first().preview(), QStringLiteral("101"));
        QCOMPARE(world.manager.items().last().preview(), QStringLiteral("2"));
    }

    void limit_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("3") << qint64(3) << 3;
        QTest::newRow("1") << qint64(1) << 1;
        QTest::newRow("0 acts as 1") << qint64(0) << 1;
        QTest::newRow("negative acts as 1") << qint64(-7) << 1;
    }

    void limit() {
        QFETCH(qint64, limit);
        QFETCH(int, expected);
        World world;
        world.settings.setMaxClipboardItems(limit);
        for (int i = 1; i <= 5; ++i)
            world.manager.addItem(ClipboardContent::fromText(QString::number(i)), std::nullopt);
        QCOMPARE(world.manager.items().size(), expected);
        QCOMPARE(world.manager.items().first().preview(), QStringLiteral("5"));
    }

    void pinnedEntriesSurviveTheLimit() {
        World world;
        world.settings.setMaxClipboardItems(10);
        QList<QUuid> pinned;
        for (int i = 1; i <= 10; ++i) {
            const ClipboardItem item =
                world.manager.addItem(ClipboardContent::fromText("pinned " + QString::number(i)), std::nullopt);
            world.manager.togglePin(item.id);
            pinned.append(item.id);
            world.clock.advance(1);
        }
        const ClipboardItem added = world.manager.addItem(ClipboardContent::fromText("newest"), std::nullopt);
        QCOMPARE(added.preview(), QStringLiteral("newest"));
        QVERIFY(!world.manager.item(added.id));
        QCOMPARE(world.manager.items().size(), 10);
        QCOMPARE(QSet<QUuid>(pinned.begin(), pinned.end()), world.manager.pinnedIds());
    }

    void aTrimSortsByTimeAndForgetsStalePins() {
        World world;
        world.settings.setMaxClipboardItems(100);
        const ClipboardItem old = world.manager.addItem(ClipboardContent::fromText("old pinned"), std::nullopt);
        world.manager.togglePin(old.id);
        const QUuid ghost = QUuid::createUuid();
        world.manager.togglePin(ghost); // carried by no entry
        world.clock.advance(1);
        world.manager.addItem(ClipboardContent::fromText("middle"), std::nullopt);
        world.clock.advance(1);
        world.manager.addItem(ClipboardContent::fromText("new"), std::nullopt);
        QVERIFY(world.manager.pinnedIds().contains(ghost));

        // Lowering the limit changes nothing until the next addition.
        world.settings.setMaxClipboardItems(3);
        QCOMPARE(world.manager.items().size(), 3);
        world.clock.advance(1);
        world.manager.addItem(ClipboardContent::fromText("newest"), std::nullopt);
        QCOMPARE(previews(world.manager.items()), (QStringList{"newest", "new", "old pinned"}));
        QCOMPARE(world.manager.pinnedIds(), QSet<QUuid>{old.id});
    }

    void aPromotionTrimsToALoweredLimit() {
        World world;
        for (int i = 1; i <= 5; ++i) {
            world.manager.addItem(ClipboardContent::fromText(QString::number(i)), std::nullopt);
            world.clock.advance(1);
        }
        world.settings.setMaxClipboardItems(3);
        // Copying an entry again promotes it instead of adding one; the trim still runs.
        world.manager.addItem(ClipboardContent::fromText(QStringLiteral("2")), std::nullopt);
        QCOMPARE(previews(world.manager.items()), (QStringList{"2", "5", "4"}));
    }

    void ignoreWindows() {
        // Polls fall at 0.5 s, 1.0 s, 1.5 s... after the start.
        World world;
        world.clock.advance(0.05);
        world.manager.ignoreChanges(1.2); // window to 1.25 s, its own update at 1.25 s
        world.clock.advance(0.1);
        world.manager.ignoreChanges(0.8); // window now ends at 0.95 s; its update runs then
        QCOMPARE(world.manager.ignoreChangesUntil(), world.clock.now().addMSecs(800));

        world.clock.advance(0.45); // 0.6 s
        world.copyText(QStringLiteral("inside the window"));
        world.clock.advance(0.37); // 0.97 s: the window ended at 0.95 s
        world.copyText(QStringLiteral("after the window"));
        world.clock.advance(0.03); // the poll at 1.0 s
        QCOMPARE(previews(world.manager.items()), QStringList{"after the window"});

        world.clock.advance(0.1); // 1.1 s
        world.copyText(QStringLiteral("absorbed by the first update"));
        world.clock.advance(0.4); // the first call's update ran at 1.25 s; the poll at 1.5 s sees no change
        QCOMPARE(previews(world.manager.items()), QStringList{"after the window"});
        world.copyText(QStringLiteral("captured"));
        world.clock.advance(0.5); // the poll at 2.0 s
        QCOMPARE(previews(world.manager.items()), (QStringList{"captured", "after the window"}));
    }

    void copyBackMovesWithoutAddingOrTrimming() {
        World world;
        for (const QString text : {"one", "two", "three"}) {
            world.copyText(text);
            world.poll();
        }
        world.settings.setMaxClipboardItems(1);
        const ClipboardItem one = world.manager.items().last();
        QSignalSpy itemsChanged(&world.manager, &ClipboardManager::itemsChanged);

        QVERIFY(world.manager.copyToPasteboard(one));
        QCOMPARE(world.pasteboard.contents().string, std::optional<QString>("one"));
        QCOMPARE(previews(world.manager.items()), (QStringList{"one", "three", "two"}));
        QCOMPARE(world.manager.items()[0].id, one.id);
        QCOMPARE(world.manager.items()[0].timestamp, world.clock.now());
        QCOMPARE(world.manager.items()[0].sourceApp, one.sourceApp);
        QCOMPARE(itemsChanged.count(), 1);
        world.poll();
        world.poll();
        QCOMPARE(world.manager.items().size(), 3);
    }

    void aFailedCopyBackChangesNothing() {
        World world;
        world.copyText(QStringLiteral("one"));
        world.poll();
        world.copyText(QStringLiteral("two"));
        world.poll();
        const QList<ClipboardItem> before = world.manager.items();
        const qint64 lastCount = world.manager.lastChangeCount();
        world.pasteboard.failWrites = true;

        QVERIFY(!world.manager.copyToPasteboard(before.last()));
        QCOMPARE(world.manager.items(), before);
        QCOMPARE(world.manager.lastChangeCount(), lastCount);
        // The write cleared the pasteboard; the next poll consumes that change and adds nothing.
        world.poll();
        QCOMPARE(world.manager.items(), before);
        QVERIFY(!world.manager.copyToPasteboard(QStringLiteral("not an id")));
    }

    void pinsRemovalAndClearing() {
        World world;
        world.manager.setSearchQuery(QStringLiteral("keep me"));
        const ClipboardItem a = world.manager.addItem(ClipboardContent::fromText("a"), std::nullopt);
        const ClipboardItem b = world.manager.addItem(ClipboardContent::fromText("b"), std::nullopt);
        world.manager.togglePin(a.id);
        world.manager.togglePin(b.id);
        world.manager.togglePin(b.id);
        QCOMPARE(world.manager.pinnedIds(), QSet<QUuid>{a.id});

        world.manager.remove(a.id);
        QCOMPARE(previews(world.manager.items()), QStringList{"b"});
        QVERIFY(world.manager.pinnedIds().isEmpty());

        world.manager.togglePin(b.id);
        world.manager.clearAll();
        QVERIFY(world.manager.items().isEmpty());
        QVERIFY(world.manager.pinnedIds().isEmpty());
        QCOMPARE(world.manager.searchQuery(), QStringLiteral("keep me"));
    }

    void theQmlFormsTakeIdsAsText() {
        World world;
        const ClipboardItem a = world.manager.addItem(ClipboardContent::fromText("a"), std::nullopt);
        const QString id = a.id.toString(QUuid::WithoutBraces).toUpper();
        world.manager.togglePin(id);
        QCOMPARE(world.manager.property("pinnedIds").toStringList(), QStringList{id});
        world.manager.remove(id);
        QVERIFY(world.manager.items().isEmpty());
    }
};

QTEST_MAIN(tst_ClipboardManager)
#include "tst_ClipboardManager.moc"
