#include "platform/linux/MimeDropData.h"

#include "files/FileShelfManager.h"
#include "notch/DropIntake.h"

#include "ClipboardWorld.h"
#include "FakeFileIcons.h"

#include <QDir>
#include <QMimeData>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using platform::linux_::MimeDropData;

namespace {

QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// "{host}" in a payload stands for this machine's name.
QByteArray withHost(QByteArray bytes) {
    return bytes.replace("{host}", QSysInfo::machineHostName().toUtf8());
}

// A drop's data as the X11 layer hands it over: the bytes as the dragging program sent them (QMimeData's own
// setData would turn a URI list into URLs and back), counting how often each format is fetched.
class OfferedData : public QMimeData {
public:
    void offer(const QString& format, const QByteArray& bytes) {
        m_formats.append(format);
        m_bytes.insert(format, bytes);
    }
    QStringList formats() const override { return m_formats; }
    int fetches(const QString& format) const { return m_fetches.value(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        ++m_fetches[format];
        return m_bytes.value(format);
    }

private:
    QStringList m_formats;
    QHash<QString, QByteArray> m_bytes;
    mutable QHash<QString, int> m_fetches;
};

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
        // What the XDND file-dragging rules ask for: the machine's name in every file URL.
        QTest::newRow("file URLs naming the machine")
            << QStringList{"text/uri-list"}
            << QList<QByteArray>{"file://{host}/home/ann/a.txt\r\nfile://localhost/home/ann/b%20c.txt\r\n"
                                 "file://elsewhere.example/home/ann/d.txt\r\n"}
            << "<none>"
            << "<none>" << QList<QUrl>{QUrl::fromLocalFile("/home/ann/a.txt"), QUrl::fromLocalFile("/home/ann/b c.txt")}
            << QByteArray("file:///home/ann/a.txt");
        QTest::newRow("only another machine's file")
            << QStringList{"text/uri-list"} << QList<QByteArray>{"file://elsewhere.example/home/ann/d.txt\r\n"}
            << "<none>"
            << "<none>" << QList<QUrl>{} << QByteArray();
        // A browser's link drag as Qt's X11 layer hands it over: text/x-moz-url arrives as text/uri-list, and
        // UTF8_STRING as text/plain.
        QTest::newRow("browser link, received")
            << QStringList{"text/uri-list", "_NETSCAPE_URL", "text/plain", "text/html"}
            << QList<QByteArray>{"https://example.org/a%20b", QByteArray("https://example.org/a%20b\nExample\0", 34),
                                 "https://example.org/a%20b", "<a href=\"https://example.org/a%20b\">Example</a>"}
            << "https://example.org/a%20b"
            << "https://example.org/a%20b" << QList<QUrl>{} << QByteArray();
        // A Qt program offers text/plain for every URI list, without any text behind it.
        QTest::newRow("a Qt program's file drag, received")
            << QStringList{"text/uri-list", "text/plain"}
            << QList<QByteArray>{"file:///home/ann/a.txt\r\n", QByteArray()} << "<none>"
            << "" << QList<QUrl>{QUrl::fromLocalFile("/home/ann/a.txt")} << QByteArray("file:///home/ann/a.txt");
        QTest::newRow("text ending in a NUL")
            << QStringList{"text/plain;charset=utf-8"} << QList<QByteArray>{QByteArray("caf\xc3\xa9\0", 6)} << "<none>"
            << QString::fromUtf8("café") << QList<QUrl>{} << QByteArray();
        // A NUL (%00), bytes that are not UTF-8 (%FF%FE or raw) and a path they would turn into another name.
        QTest::newRow("names no file can have")
            << QStringList{"text/uri-list"}
            << QList<QByteArray>{"file:///home/ann/nul%00name.txt\r\nfile:///home/ann/%FF%FEname.txt\r\n"
                                 "file:///home/ann/\xff\xfename.txt\r\nfile:///home/ann/ok.txt\r\n"}
            << "<none>"
            << "<none>" << QList<QUrl>{QUrl::fromLocalFile("/home/ann/ok.txt")}
            << QByteArray("file:///home/ann/ok.txt");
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
        OfferedData mime;
        for (qsizetype i = 0; i < formats.size(); ++i)
            mime.offer(formats[i], withHost(bytes[i]));
        const MimeDropData drop(&mime);
        QCOMPARE(drop.typeNames(), formats);
        QCOMPARE(drop.urlString().value_or(QStringLiteral("<none>")), url);
        QCOMPARE(drop.plainText().value_or(QStringLiteral("<none>")), text);
        QCOMPARE(drop.fileURLs(), files);
        QCOMPARE(drop.fileURLData(), fileData);
    }

    // Every read of a drop's format is another transfer from the dragging program (megabytes for a long text or
    // many files): each format is fetched once, however often the intake asks.
    void eachFormatIsFetchedOnce() {
        OfferedData mime;
        mime.offer(QStringLiteral("text/uri-list"), "file:///home/ann/a.txt\r\n");
        mime.offer(QStringLiteral("text/plain;charset=utf-8"), "/home/ann/a.txt");
        const MimeDropData drop(&mime);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(drop.plainText(), std::optional<QString>(QStringLiteral("/home/ann/a.txt")));
            QCOMPARE(drop.fileURLs().size(), 1);
            QCOMPARE(drop.fileURLData(), QByteArray("file:///home/ann/a.txt"));
        }
        QCOMPARE(mime.fetches(QStringLiteral("text/uri-list")), 1);
        QCOMPARE(mime.fetches(QStringLiteral("text/plain;charset=utf-8")), 1);
    }

    // A file manager drags files whose names are bytes that are not UTF-8 (written under another encoding): no name
    // of them can be held as text, so they cannot go on the shelf; the drop says so, once, naming them, and their
    // addresses never become a text entry. Files with good names in the same drop still reach the shelf.
    void filesWhoseNamesAreNotUtf8AreToldOf_data() {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("shelf");
        QTest::addColumn<QStringList>("said");
        // "@" is the folder; it holds "caf\xe9.txt" (Latin-1), "\xff\xfe.bin" and "ok.txt".
        QTest::newRow("one such file, with its address as text")
            << QByteArray("file://@/caf%E9.txt\r\n") << QByteArray("file://@/caf%E9.txt") << false << QStringList{}
            << QStringList{"\u201ccaf\ufffd.txt\u201d was not put on the shelf"};
        QTest::newRow("one among files with good names")
            << QByteArray("file://@/ok.txt\r\nfile://{host}@/caf%E9.txt\r\n") << QByteArray() << true
            << QStringList{"ok.txt"} << QStringList{"\u201ccaf\ufffd.txt\u201d was not put on the shelf"};
        QTest::newRow("two such files") << QByteArray("file://@/caf%E9.txt\r\nfile://@/%FF%FE.bin\r\n") << QByteArray()
                                        << false << QStringList{}
                                        << QStringList{"2 dropped files were not put on the shelf",
                                                       "\u201ccaf\ufffd.txt\u201d", "\u201c\ufffd\ufffd.bin\u201d"};
        // Not there, or on another machine: no file was dropped, as for any such name.
        QTest::newRow("such a name that is no file")
            << QByteArray("file://@/gone%E9.txt\r\nfile://elsewhere@/caf%E9.txt\r\n") << QByteArray("words") << true
            << QStringList{} << QStringList{};
    }
    void filesWhoseNamesAreNotUtf8AreToldOf() {
        QFETCH(QByteArray, uriList);
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        QFETCH(QStringList, shelf);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QList<QByteArray> made{"caf\xe9.txt", "\xff\xfe.bin", "ok.txt"};
        // Taken away by their bytes: the folder's own removal goes by names as text.
        const auto unlinkAll = qScopeGuard([&] {
            for (const QByteArray& name : made)
                ::unlink((folder + '/' + name).constData());
        });
        for (const QByteArray& name : made) {
            const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        OfferedData mime;
        mime.offer(QStringLiteral("text/uri-list"), withHost(uriList.replace('@', folder)));
        if (!text.isEmpty())
            mime.offer(QStringLiteral("text/plain"), text.replace('@', folder));
        const MimeDropData drop(&mime);
        ClipboardWorld clipboard;
        FakeFileIcons icons;
        FileShelfManager files(icons, clipboard.clock);

        QTemporaryFile standardError;
        QVERIFY(standardError.open());
        const int kept = ::dup(STDERR_FILENO);
        ::dup2(standardError.handle(), STDERR_FILENO);
        const bool answer = handleDrop(drop, files, clipboard.manager);
        std::fflush(stderr);
        ::dup2(kept, STDERR_FILENO);
        ::close(kept);

        QCOMPARE(answer, taken);
        QStringList names;
        for (const ShelfFile& file : files.files())
            names.append(file.name);
        QCOMPARE(names, shelf);
        standardError.seek(0);
        const QString output = QString::fromUtf8(standardError.readAll()).trimmed();
        if (said.isEmpty()) {
            QCOMPARE(output, QString());
            QCOMPARE(clipboard.manager.items().size(), 1);
            return;
        }
        QCOMPARE(output.count(u'\n'), 0);
        for (const QString& part : said)
            QVERIFY2(output.contains(part), qPrintable(output));
        QVERIFY(clipboard.manager.items().isEmpty());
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
