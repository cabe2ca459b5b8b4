#include "notch/DropIntake.h"

#include "files/FileShelfManager.h"

#include "ClipboardWorld.h"
#include "FakeDropData.h"
#include "FakeFileIcons.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(FakeDropData)

namespace {

// "@" in a test's text stands for the temporary folder holding a.txt, b.txt and "c d.pdf", "{host}" for this
// machine's name.
QString expand(QString text, const QString& folder) {
    return text.replace(QLatin1Char('@'), folder).replace(QLatin1String("{host}"), QSysInfo::machineHostName());
}

} // namespace

class tst_DropIntake : public QObject {
    Q_OBJECT

    struct World : ClipboardWorld {
        QTemporaryDir dir;
        FakeFileIcons icons;
        FileShelfManager shelf{icons, clock};
        World() {
            for (const char* name : {"a.txt", "b.txt", "c d.pdf"}) {
                QFile file(dir.filePath(QString::fromLatin1(name)));
                file.open(QIODevice::WriteOnly);
            }
        }
        QStringList shelfNames() const {
            QStringList names;
            for (const ShelfFile& file : shelf.files())
                names.append(file.name);
            return names;
        }
    };

    static QUrl url(const char* text) { return QUrl(QString::fromUtf8(text)); }

private slots:
    // Each row's texts and URLs have "@" for the folder of three files; `shelf` is the shelf afterwards, newest
    // first, and `clip` the clipboard entry made ("" for none).
    void steps_data() {
        QTest::addColumn<FakeDropData>("drop");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("shelf");
        QTest::addColumn<QString>("clip");

        FakeDropData linkWins;
        linkWins.url = QStringLiteral(" file://@/a.txt \n");
        linkWins.text = QStringLiteral("@/b.txt");
        linkWins.files = {url("file://@/b.txt"), url("file://@/c%20d.pdf")};
        QTest::newRow("a link naming a file wins") << linkWins << true << QStringList{"a.txt"} << "";

        FakeDropData webLink;
        webLink.url = QStringLiteral("https://example.org/page");
        webLink.text = QStringLiteral("https://example.org/page");
        QTest::newRow("a web link is text") << webLink << true << QStringList{} << "https://example.org/page";

        FakeDropData lines;
        lines.text = QStringLiteral("@/a.txt\n\n@/missing.txt\r\nhttps://example.org\r\nfile://@/c%20d.pdf\r\nb.txt");
        lines.files = {url("file://@/b.txt")};
        QTest::newRow("lines mixing files, missing paths and web addresses")
            << lines << true << QStringList{"c d.pdf", "a.txt"} << "";

        FakeDropData missingOnly;
        missingOnly.text = QStringLiteral("@/missing.txt");
        missingOnly.files = {url("file://@/a.txt"), url("file://@/b.txt")};
        QTest::newRow("file URLs after text naming none") << missingOnly << true << QStringList{"b.txt", "a.txt"} << "";

        FakeDropData otherHost;
        otherHost.url = QStringLiteral("file://elsewhere@/a.txt");
        otherHost.text = QStringLiteral("file://elsewhere@/a.txt");
        QTest::newRow("a file URL of another host") << otherHost << true << QStringList{} << "file://elsewhere@/a.txt";

        FakeDropData thisMachine;
        thisMachine.url = QStringLiteral("file://{host}@/b.txt");
        QTest::newRow("a link naming this machine") << thisMachine << true << QStringList{"b.txt"} << "";

        FakeDropData localhostLines;
        localhostLines.text = QStringLiteral("file://localhost@/a.txt\nfile://{host}@/c%20d.pdf");
        QTest::newRow("lines naming this machine") << localhostLines << true << QStringList{"c d.pdf", "a.txt"} << "";

        FakeDropData urlsAndData;
        urlsAndData.files = {url("file://@/a.txt")};
        urlsAndData.fileData = "file://@/b.txt";
        urlsAndData.text = QStringLiteral("words");
        QTest::newRow("file URLs win over file URL data") << urlsAndData << true << QStringList{"a.txt"} << "";

        FakeDropData data;
        data.fileData = "file://@/b.txt";
        data.text = QStringLiteral("not a path");
        QTest::newRow("file URL data") << data << true << QStringList{"b.txt"} << "";

        FakeDropData relativeData;
        relativeData.fileData = "b.txt";
        relativeData.text = QStringLiteral("  words to keep \n");
        QTest::newRow("relative URL data, then text") << relativeData << true << QStringList{} << "words to keep";

        FakeDropData blank;
        blank.text = QStringLiteral(" \r\n\t ");
        QTest::newRow("blank text") << blank << false << QStringList{} << "";

        FakeDropData pictureOnly;
        pictureOnly.types = {QStringLiteral("image/png"), QStringLiteral("text/rtf")};
        QTest::newRow("nothing the intake reads") << pictureOnly << false << QStringList{} << "";
    }
    void steps() {
        QFETCH(FakeDropData, drop);
        QFETCH(bool, taken);
        QFETCH(QStringList, shelf);
        QFETCH(QString, clip);
        World w;
        const QString folder = w.dir.path();
        if (drop.url)
            drop.url = expand(*drop.url, folder);
        if (drop.text)
            drop.text = expand(*drop.text, folder);
        for (QUrl& file : drop.files)
            file = QUrl(expand(file.toString(), folder));
        drop.fileData = expand(QString::fromUtf8(drop.fileData), folder).toUtf8();

        QCOMPARE(handleDrop(drop, w.shelf, w.manager), taken);
        QCOMPARE(w.shelfNames(), shelf);
        // Whatever the drag called this machine, the shelf holds its files by their paths here.
        for (const ShelfFile& file : w.shelf.files())
            QVERIFY2(file.url.isLocalFile() && file.url.host().isEmpty(), qPrintable(file.url.toString()));
        if (clip.isEmpty()) {
            QVERIFY(w.manager.items().isEmpty());
        } else {
            QCOMPARE(w.manager.items().size(), 1);
            QCOMPARE(w.manager.items().first().preview(), expand(clip, folder));
            QCOMPARE(w.manager.items().first().sourceApp, std::optional<QString>(QStringLiteral("Drop")));
        }
    }

    // Text equal to an entry of the history promotes that entry instead of adding another.
    void equalTextPromotesTheEntry() {
        World w;
        w.manager.addItem(ClipboardContent::fromText(QStringLiteral("meeting at 10")), QStringLiteral("Mail"));
        w.manager.addItem(ClipboardContent::fromText(QStringLiteral("other")), QStringLiteral("Mail"));
        FakeDropData drop;
        drop.text = QStringLiteral("\nmeeting at 10  ");
        QVERIFY(handleDrop(drop, w.shelf, w.manager));
        QCOMPARE(w.manager.items().size(), 2);
        QCOMPARE(w.manager.items().first().preview(), QStringLiteral("meeting at 10"));
        QCOMPARE(w.manager.items().first().sourceApp, std::optional<QString>(QStringLiteral("Drop")));
    }
};

QTEST_GUILESS_MAIN(tst_DropIntake)
#include "tst_DropIntake.moc"
