#include "platform/linux/MimeDropData.h"

#include <QMimeData>
#include <QTest>

using platform::linux_::MimeDropData;

namespace {

QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Drops as X11 applications send them, read through the one mapping of their formats.
class tst_MimeDropData : public QObject {
    Q_OBJECT

private slots:
    void payloads_data() {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QList<QByteArray>>("bytes");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QUrl>>("files");
        QTest::addColumn<QByteArray>("fileData");

        QTest::newRow("file manager, several files")
            << QStringList{"text/uri-list", "x-special/gnome-icon-list"}
            << QList<QByteArray>{"file:///home/ann/a.txt\r\nfile:///home/ann/Report%202026.pdf\r\n", "x"} << "<none>"
            << "<none>"
            << QList<QUrl>{QUrl::fromLocalFile("/home/ann/a.txt"), QUrl::fromLocalFile("/home/ann/Report 2026.pdf")}
            << QByteArray("file:///home/ann/a.txt");
        QTest::newRow("browser link") << QStringList{"text/x-moz-url", "text/uri-list", "text/plain;charset=utf-8"}
                                      << QList<QByteArray>{utf16("https://example.org/a b\nExample page"),
                                                           "https://example.org/a%20b\r\n", "https://example.org/a%20b"}
                                      << "https://example.org/a b"
                                      << "https://example.org/a%20b" << QList<QUrl>{} << QByteArray();
        QTest::newRow("older browser link")
            << QStringList{"_NETSCAPE_URL"} << QList<QByteArray>{"https://example.org/\nExample"}
            << "https://example.org/"
            << "<none>" << QList<QUrl>{} << QByteArray();
        QTest::newRow("terminal text of paths")
            << QStringList{"text/plain;charset=utf-8", "text/plain"}
            << QList<QByteArray>{"/home/ann/a.txt\n/home/ann/b c.txt\n", "/home/ann/a.txt\n/home/ann/b c.txt\n"}
            << "<none>"
            << "/home/ann/a.txt\n/home/ann/b c.txt\n"
            << QList<QUrl>{} << QByteArray();
        QTest::newRow("text with CRLF") << QStringList{"text/plain"} << QList<QByteArray>{"one\r\ntwo\r\n"} << "<none>"
                                        << "one\r\ntwo\r\n"
                                        << QList<QUrl>{} << QByteArray();
        QTest::newRow("uri list with a comment and a web address")
            << QStringList{"text/uri-list"}
            << QList<QByteArray>{"# dragged\nhttps://example.org/x\nfile:///tmp/with%20space/%C3%A9t%C3%A9.png\n"}
            << "<none>"
            << "<none>" << QList<QUrl>{QUrl::fromLocalFile(QString::fromUtf8("/tmp/with space/été.png"))}
            << QByteArray("file:///tmp/with%20space/%C3%A9t%C3%A9.png");
        QTest::newRow("picture only") << QStringList{"image/png"} << QList<QByteArray>{"\x89PNG"} << "<none>"
                                      << "<none>" << QList<QUrl>{} << QByteArray();
    }
    void payloads() {
        QFETCH(QStringList, formats);
        QFETCH(QList<QByteArray>, bytes);
        QFETCH(QString, url);
        QFETCH(QString, text);
        QFETCH(QList<QUrl>, files);
        QFETCH(QByteArray, fileData);
        QMimeData mime;
        for (qsizetype i = 0; i < formats.size(); ++i)
            mime.setData(formats[i], bytes[i]);
        const MimeDropData drop(&mime);
        QCOMPARE(drop.typeNames(), formats);
        QCOMPARE(drop.urlString().value_or(QStringLiteral("<none>")), url);
        QCOMPARE(drop.plainText().value_or(QStringLiteral("<none>")), text);
        QCOMPARE(drop.fileURLs(), files);
        QCOMPARE(drop.fileURLData(), fileData);
    }

    void noData() {
        const MimeDropData drop(nullptr);
        QVERIFY(drop.typeNames().isEmpty());
        QVERIFY(!drop.urlString());
        QVERIFY(!drop.plainText());
        QVERIFY(drop.fileURLs().isEmpty());
        QVERIFY(drop.fileURLData().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MimeDropData)
#include "tst_MimeDropData.moc"
