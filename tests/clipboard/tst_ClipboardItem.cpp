#include "clipboard/ClipboardItem.h"

#include "FakePasteboard.h"
#include "FlatPng.h"

#include <QBuffer>
#include <QTest>

using DataType = platform::Pasteboard::DataType;

namespace {

ClipboardItem entry(const ClipboardContent& content, std::optional<QString> source = std::nullopt) {
    return ClipboardItem{QUuid::createUuid(), content, QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC),
                         std::move(source)};
}

ClipboardContent richText(const QByteArray& rtf) {
    return ClipboardContent::fromRichText(*RichText::fromRtf(rtf));
}

QImage gradient(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x + seed) % 256, (y * 3) % 256, (x ^ y) % 256));
    return image;
}

} // namespace

class tst_ClipboardItem : public QObject {
    Q_OBJECT
private slots:
    void preview_data() {
        QTest::addColumn<ClipboardContent>("content");
        QTest::addColumn<QString>("preview");

        const QString x120(120, QLatin1Char('x'));
        QTest::newRow("120 characters whole") << ClipboardContent::fromText(x120) << x120;
        QTest::newRow("121 characters cut") << ClipboardContent::fromText(x120 + "y") << x120 + QChar(0x2026);
        QTest::newRow("blanks and breaks do not count")
            << ClipboardContent::fromText("\n\t  " + x120 + " \r\n") << x120;
        // A flag is one character made of four UTF-16 units; a decomposed é is one made of two.
        const QString flags = QString::fromUtf8("🇩🇪").repeated(121);
        QTest::newRow("graphemes, not code units")
            << ClipboardContent::fromText(flags) << QString::fromUtf8("🇩🇪").repeated(120) + QChar(0x2026);
        const QString decomposed = QString::fromUtf8("e\u0301").repeated(120);
        QTest::newRow("combining marks stay with their letter") << ClipboardContent::fromText(decomposed) << decomposed;
        QTest::newRow("rich text previews its text")
            << richText(R"({\rtf1{\b  Bold start}\par\par})") << QStringLiteral("Bold start");
        QTest::newRow("image") << ClipboardContent::fromImage(gradient(QSize(4, 4), 0)) << "Image";
        QTest::newRow("file name only") << ClipboardContent::fromFileURL(QUrl::fromLocalFile("/home/ann/a b.txt"))
                                        << "a b.txt";
        QTest::newRow("folder with a trailing slash")
            << ClipboardContent::fromFileURL(QUrl("file:///home/ann/Projects/")) << "Projects";
        QTest::newRow("root folder") << ClipboardContent::fromFileURL(QUrl("file:///")) << "/";
    }

    void preview() {
        QFETCH(ClipboardContent, content);
        QFETCH(QString, preview);
        QCOMPARE(content.preview(), preview);
    }

    void matches_data() {
        QTest::addColumn<ClipboardContent>("content");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");

        const ClipboardContent hello = ClipboardContent::fromText("Hello World");
        const ClipboardContent image = ClipboardContent::fromImage(gradient(QSize(2, 2), 1));
        const ClipboardContent file = ClipboardContent::fromFileURL(QUrl::fromLocalFile("/home/ann/Reports/q1.pdf"));
        QTest::newRow("blank query") << hello << ""
                                     << "   \n"
                                     << true;
        QTest::newRow("empty query") << hello << ""
                                     << "" << true;
        QTest::newRow("case ignored") << hello << ""
                                      << "hELLO" << true;
        QTest::newRow("query trimmed") << hello << ""
                                       << "  world  " << true;
        QTest::newRow("absent") << hello << ""
                                << "bye" << false;
        QTest::newRow("image word") << image << ""
                                    << "IMAGE" << true;
        QTest::newRow("source application") << hello << "Terminal"
                                            << "terminal" << true;
        QTest::newRow("source across the space") << hello << "Terminal"
                                                 << "world term" << true;
        QTest::newRow("folder of a file") << file << ""
                                          << "reports" << true;
        QTest::newRow("file name") << file << ""
                                   << "Q1.PDF" << true;
        const QString longText = QString(130, QLatin1Char('a')) + "needle";
        QTest::newRow("beyond the preview") << ClipboardContent::fromText(longText) << ""
                                            << "needle" << false;
        QTest::newRow("the ellipsis is searchable")
            << ClipboardContent::fromText(longText) << "" << QString(QChar(0x2026)) << true;
    }

    void matches() {
        QFETCH(ClipboardContent, content);
        QFETCH(QString, source);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        const ClipboardItem item = entry(content, source.isEmpty() ? std::nullopt : std::optional<QString>(source));
        QCOMPARE(item.matches(query), matches);
    }

    void payloadEquality_data() {
        QTest::addColumn<ClipboardContent>("a");
        QTest::addColumn<ClipboardContent>("b");
        QTest::addColumn<bool>("equal");

        QTest::newRow("same text") << ClipboardContent::fromText("abc") << ClipboardContent::fromText("abc") << true;
        QTest::newRow("letter case differs")
            << ClipboardContent::fromText("abc") << ClipboardContent::fromText("ABC") << false;
        QTest::newRow("canonically equivalent") << ClipboardContent::fromText(QString::fromUtf8("caf\u00e9"))
                                                << ClipboardContent::fromText(QString::fromUtf8("cafe\u0301")) << true;
        QTest::newRow("text is not rich text")
            << ClipboardContent::fromText("Bold") << richText(R"({\rtf1\b Bold})") << false;
        QTest::newRow("rich text by its bytes")
            << richText(R"({\rtf1\b Bold})") << richText(R"({\rtf1\b Bold})") << true;
        QTest::newRow("same text, other RTF")
            << richText(R"({\rtf1\b Bold})") << richText(R"({\rtf1\i Bold})") << false;
        QTest::newRow("same file") << ClipboardContent::fromFileURL(QUrl::fromLocalFile("/a/b"))
                                   << ClipboardContent::fromFileURL(QUrl::fromLocalFile("/a/b")) << true;
        QTest::newRow("other file") << ClipboardContent::fromFileURL(QUrl::fromLocalFile("/a/b"))
                                    << ClipboardContent::fromFileURL(QUrl::fromLocalFile("/a/c")) << false;

        const QImage picture = gradient(QSize(300, 200), 5);
        QImage copy = picture.copy(); // distinct pixel buffer, same pixels
        QTest::newRow("distinct images, same pixels")
            << ClipboardContent::fromImage(picture) << ClipboardContent::fromImage(copy) << true;
        QImage lastRow = picture.copy();
        lastRow.setPixel(299, 198, qRgb(1, 2, 3)); // a row the fingerprint does not sample
        QTest::newRow("one pixel differs")
            << ClipboardContent::fromImage(picture) << ClipboardContent::fromImage(lastRow) << false;
        QTest::newRow("other pixel format")
            << ClipboardContent::fromImage(picture)
            << ClipboardContent::fromImage(picture.convertToFormat(QImage::Format_ARGB32)) << false;
        QImage otherResolution = picture.copy();
        otherResolution.setDotsPerMeterX(picture.dotsPerMeterX() * 2);
        QTest::newRow("other resolution")
            << ClipboardContent::fromImage(picture) << ClipboardContent::fromImage(otherResolution) << false;
        QTest::newRow("two empty images")
            << ClipboardContent::fromImage(QImage()) << ClipboardContent::fromImage(QImage()) << true;
    }

    void payloadEquality() {
        QFETCH(ClipboardContent, a);
        QFETCH(ClipboardContent, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void entryEquality() {
        const ClipboardItem item = entry(ClipboardContent::fromText("x"), QStringLiteral("App"));
        QVERIFY(item == item);
        ClipboardItem other = item;
        other.sourceApp.reset();
        QVERIFY(!(item == other));
        other = item;
        other.timestamp = other.timestamp.addSecs(1);
        QVERIFY(!(item == other));
    }

    void writeBack_data() {
        QTest::addColumn<ClipboardContent>("content");
        QTest::addColumn<QString>("string");
        QTest::addColumn<QList<DataType>>("dataTypes");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QList<QUrl>>("files");

        QTest::newRow("text") << ClipboardContent::fromText("  spaced  ") << "  spaced  " << QList<DataType>{} << false
                              << QList<QUrl>{};
        QTest::newRow("image") << ClipboardContent::fromImage(gradient(QSize(16, 9), 2)) << QString()
                               << QList<DataType>{DataType::TIFF} << true << QList<QUrl>{};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        gradient(QSize(16, 9), 4).save(&buffer, "PNG");
        QTest::newRow("image copied as PNG") << *ClipboardContent::fromImageData({png}) << QString()
                                             << QList<DataType>{DataType::TIFF, DataType::PNG} << true << QList<QUrl>{};
        // Decoding it and encoding it anew would hold the thread for seconds: it goes back as its own bytes alone.
        const std::optional<ClipboardContent> large =
            ClipboardContent::fromImageData({flatPng(QSize(6000, 6000), Qt::gray)});
        QVERIFY(large && large->isLargeImage());
        QTest::newRow("picture too large to hold whole")
            << *large << QString() << QList<DataType>{DataType::PNG} << false << QList<QUrl>{};
        const QUrl file = QUrl::fromLocalFile("/home/ann/x.txt");
        QTest::newRow("file") << ClipboardContent::fromFileURL(file) << QString() << QList<DataType>{} << false
                              << QList<QUrl>{file};
        QTest::newRow("rich text") << richText(R"({\rtf1{\b Bold} text})") << "Bold text"
                                   << QList<DataType>{DataType::RTF} << false << QList<QUrl>{};
    }

    void writeBack() {
        QFETCH(ClipboardContent, content);
        QFETCH(QString, string);
        QFETCH(QList<DataType>, dataTypes);
        QFETCH(bool, image);
        QFETCH(QList<QUrl>, files);
        FakePasteboard pasteboard;
        FakePasteboard::Contents old;
        old.string = QStringLiteral("previous");
        old.data.insert(DataType::PNG, QByteArray("previous image"));
        pasteboard.copy(old);

        QVERIFY(entry(content).writeToPasteboard(pasteboard));
        const FakePasteboard::Contents& now = pasteboard.contents();
        QCOMPARE(now.string.value_or(QString()), string);
        QCOMPARE(now.data.keys(), dataTypes);
        QCOMPARE(!now.image.isNull(), image);
        QCOMPARE(now.fileURLs, files);
        if (content.kind() == ClipboardContent::Kind::RTF)
            QCOMPARE(now.data.value(DataType::RTF), content.richText().rtfData());
        // An image goes back with the bytes it was copied as, besides its TIFF data.
        if (content.imageFormat() == "png")
            QCOMPARE(now.data.value(DataType::PNG), content.imageData());
        if (image) {
            const QImage decoded = QImage::fromData(now.data.value(DataType::TIFF), "TIFF");
            QVERIFY(ClipboardContent::sameImage(decoded.convertToFormat(content.image().format()), content.image()));
        }
    }

    void aFailedWriteBackReportsFalseAndLeavesThePasteboardCleared() {
        FakePasteboard pasteboard;
        pasteboard.copyText(QStringLiteral("previous"));
        pasteboard.failWrites = true;
        QVERIFY(!entry(ClipboardContent::fromText("x")).writeToPasteboard(pasteboard));
        QVERIFY(!pasteboard.contents().string);
    }

    void thumbnailsFitTheHeightAndAreKept() {
        const ClipboardContent content = ClipboardContent::fromImage(gradient(QSize(400, 200), 3));
        const QImage thumb = content.thumbnail(50);
        QCOMPARE(thumb.size(), QSize(100, 50));
        QCOMPARE(content.thumbnail(50).cacheKey(), thumb.cacheKey());
        // Never enlarged.
        QCOMPARE(content.thumbnail(500).size(), QSize(400, 200));
    }
};

QTEST_MAIN(tst_ClipboardItem)
#include "tst_ClipboardItem.moc"
