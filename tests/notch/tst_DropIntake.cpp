/*
 * Tests handleDrop, which looks at a FakeDropData in steps and either adds existing files to a
 * FileShelfManager or adds text to the clipboard history manager from ClipboardWorld, returning
 * whether it took the drop. The table test expands "@" and "{host}" in every field, then checks
 * the shelf's names newest first, that every shelved URL is local with no host, and that at most
 * one history entry appears with source "Drop". The other tests check that a very large file drop
 * reaches the Shelf tab as one insertion, that long text reaches the history after handleDrop has
 * returned, that text over droppedTextLimit is refused with one line on standard error, and that
 * text equal to an entry promotes it.
 */
#include "notch/DropIntake.h"

#include "files/FileShelfManager.h"
#include "files/FileShelfViewModel.h"

#include "ClipboardWorld.h"
#include "FakeDropData.h"
#include "FakeFileIcons.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Lets FakeDropData be a QTest column and a QFETCH type.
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
        // icons is declared above shelf and clock comes from the base, so both exist when the
        // shelf is built.
        FileShelfManager shelf{icons, clock};
        World() {
            // The empty "sub" folder lets spellings such as "@/sub/../a.txt" resolve to a.txt.
            QDir(dir.path()).mkdir(QStringLiteral("sub"));
            // "nul" and the name of two replacement characters are what a NUL cut short and bytes that are not
            // UTF-8 would reach if they were taken for names.
            for (const char* name : {"a.txt", "b.txt", "c d.pdf", "nul", "\xef\xbf\xbd\xef\xbf\xbdname.txt"}) {
                // The files are left empty; only their existence matters to these tests.
                QFile file(dir.filePath(QString::fromUtf8(name)));
                file.open(QIODevice::WriteOnly);
            }
        }
        // Names in the shelf's own order, newest first.
        QStringList shelfNames() const {
            QStringList names;
            for (const ShelfFile& file : shelf.files())
                names.append(file.name);
            return names;
        }
    };

    // The "@" stays in the URL text until steps() expands it through toString().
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
        // Surrounding spaces and the newline are trimmed; the link takes the drop, so neither the
        // text nor the file URLs add b.txt or "c d.pdf".
        linkWins.url = QStringLiteral(" file://@/a.txt \n");
        linkWins.text = QStringLiteral("@/b.txt");
        linkWins.files = {url("file://@/b.txt"), url("file://@/c%20d.pdf")};
        QTest::newRow("a link naming a file wins") << linkWins << true << QStringList{"a.txt"} << "";

        FakeDropData webLink;
        webLink.url = QStringLiteral("https://example.org/page");
        webLink.text = QStringLiteral("https://example.org/page");
        // A link that names no local file falls through to text, which goes to the history.
        QTest::newRow("a web link is text") << webLink << true << QStringList{} << "https://example.org/page";

        FakeDropData lines;
        // Only the existing absolute paths and the local file URL are shelved: the blank line, the
        // missing path, the web address and the relative "b.txt" are skipped, and because the
        // lines named files, the file URLs are not used.
        lines.text = QStringLiteral("@/a.txt\n\n@/missing.txt\r\nhttps://example.org\r\nfile://@/c%20d.pdf\r\nb.txt");
        lines.files = {url("file://@/b.txt")};
        QTest::newRow("lines mixing files, missing paths and web addresses")
            << lines << true << QStringList{"c d.pdf", "a.txt"} << "";

        FakeDropData missingOnly;
        missingOnly.text = QStringLiteral("@/missing.txt");
        // The text names no existing file, so the file URLs take the drop; listed a then b, they
        // are shelved with b.txt on top.
        missingOnly.files = {url("file://@/a.txt"), url("file://@/b.txt")};
        QTest::newRow("file URLs after text naming none") << missingOnly << true << QStringList{"b.txt", "a.txt"} << "";

        FakeDropData otherHost;
        // Expands to a URL with host "elsewhere", which is not this machine, so the text goes to
        // the history instead.
        otherHost.url = QStringLiteral("file://elsewhere@/a.txt");
        otherHost.text = QStringLiteral("file://elsewhere@/a.txt");
        QTest::newRow("a file URL of another host") << otherHost << true << QStringList{} << "file://elsewhere@/a.txt";

        FakeDropData thisMachine;
        thisMachine.url = QStringLiteral("file://{host}@/b.txt");
        QTest::newRow("a link naming this machine") << thisMachine << true << QStringList{"b.txt"} << "";

        FakeDropData localhostLines;
        // Both "localhost" and this machine's name count as local, and the shelved URLs lose the
        // host.
        localhostLines.text = QStringLiteral("file://localhost@/a.txt\nfile://{host}@/c%20d.pdf");
        QTest::newRow("lines naming this machine") << localhostLines << true << QStringList{"c d.pdf", "a.txt"} << "";

        FakeDropData urlsAndData;
        urlsAndData.files = {url("file://@/a.txt")};
        urlsAndData.fileData = "file://@/b.txt";
        urlsAndData.text = QStringLiteral("words");
        // File URLs come before file URL data, and neither leaves the text as a history entry.
        QTest::newRow("file URLs win over file URL data") << urlsAndData << true << QStringList{"a.txt"} << "";

        FakeDropData data;
        data.fileData = "file://@/b.txt";
        data.text = QStringLiteral("not a path");
        QTest::newRow("file URL data") << data << true << QStringList{"b.txt"} << "";

        FakeDropData relativeData;
        // Relative data names no file, so the text is taken and kept trimmed.
        relativeData.fileData = "b.txt";
        relativeData.text = QStringLiteral("  words to keep \n");
        QTest::newRow("relative URL data, then text") << relativeData << true << QStringList{} << "words to keep";

        // Only files that are there reach the shelf, whichever step takes the drop.
        FakeDropData notFiles;
        // %00 and %FF%FE decode to names that, taken literally, would reach the existing "nul" and
        // replacement-character files; neither they nor gone.txt is shelved, and the text step
        // takes the drop.
        notFiles.text = QStringLiteral("file://@/nul%00name.txt");
        notFiles.files = {url("file://@/nul%00name.txt"), url("file://@/%FF%FEname.txt"), url("file://@/gone.txt")};
        notFiles.fileData = "file://@/nul%00name.txt";
        QTest::newRow("file URLs naming no file") << notFiles << true << QStringList{} << "file://@/nul%00name.txt";

        FakeDropData notFilesOnly = notFiles;
        // With the text gone no step takes the drop, so handleDrop returns false.
        notFilesOnly.text.reset();
        QTest::newRow("file URLs naming no file, without text") << notFilesOnly << false << QStringList{} << "";

        FakeDropData someFiles;
        someFiles.files = {url("file://@/nul%00name.txt"), url("file://@/b.txt"), url("file://@/gone.txt"),
                           url("file://@/a.txt")};
        // Only a.txt and b.txt exist; b is added before a, so a ends on top.
        QTest::newRow("file URLs, some naming no file") << someFiles << true << QStringList{"a.txt", "b.txt"} << "";

        FakeDropData missingData;
        missingData.fileData = "file://@/gone.txt";
        missingData.text = QStringLiteral("notes");
        QTest::newRow("file URL data naming no file") << missingData << true << QStringList{} << "notes";

        FakeDropData spellings;
        // Each URL resolves to @/a.txt, so the shelf holds it once.
        spellings.files = {url("file://@/sub/../a.txt"), url("file://@/./a.txt"), url("file://@//a.txt")};
        QTest::newRow("one file spelled three ways") << spellings << true << QStringList{"a.txt"} << "";

        FakeDropData spelledLines;
        spelledLines.text = QStringLiteral("@/sub/../b.txt\n@/./b.txt\nfile://@/sub/../b.txt");
        QTest::newRow("lines naming one file three ways") << spelledLines << true << QStringList{"b.txt"} << "";

        FakeDropData blank;
        blank.text = QStringLiteral(" \r\n\t ");
        // Text of whitespace alone is refused rather than stored empty.
        QTest::newRow("blank text") << blank << false << QStringList{} << "";

        FakeDropData pictureOnly;
        pictureOnly.types = {QStringLiteral("image/png"), QStringLiteral("text/rtf")};
        // Neither type is read by any step, so the drop is refused.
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
        // fileData is bytes, so it is expanded through a UTF-8 round trip.
        drop.fileData = expand(QString::fromUtf8(drop.fileData), folder).toUtf8();

        QCOMPARE(handleDrop(drop, w.shelf, w.manager), taken);
        QCOMPARE(w.shelfNames(), shelf);
        // Whatever the drag called this machine, the shelf holds its files by their paths here.
        for (const ShelfFile& file : w.shelf.files())
            QVERIFY2(file.url.isLocalFile() && file.url.host().isEmpty(), qPrintable(file.url.toString()));
        // An empty clip means no history entry; otherwise exactly one whose preview is the
        // expanded clip.
        if (clip.isEmpty()) {
            QVERIFY(w.manager.items().isEmpty());
        } else {
            QCOMPARE(w.manager.items().size(), 1);
            QCOMPARE(w.manager.items().first().preview(), expand(clip, folder));
            QCOMPARE(w.manager.items().first().sourceApp, std::optional<QString>(QStringLiteral("Drop")));
        }
    }

    // A drop of 100,000 file URLs, every other one naming no file: the files that are there reach the shelf and
    // the Shelf tab's rows as one change, the last one on top; reading their icons and sizes afterwards moves no
    // row.
    void dropOfManyFiles() {
        World w;
        FileShelfViewModel tab;
        tab.setShelf(&w.shelf);
        int insertions = 0;
        int insertedRows = 0;
        // Counts insertion signals and inserted rows separately, so one batch of 50,000 is told
        // apart from 50,000 single rows.
        connect(tab.files(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
            ++insertions;
            insertedRows += last - first + 1;
        });
        QSignalSpy removed(tab.files(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(tab.files(), &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&w.shelf, &FileShelfManager::filesChanged);

        const QString folder = w.dir.filePath(QStringLiteral("many"));
        QVERIFY(QDir().mkdir(folder));
        FakeDropData drop;
        QList<QUrl> there;
        // Only even i exist on disk, as empty files; prepending makes `there` newest first, from
        // "file 99998.txt" down to "file 0.txt".
        for (int i = 0; i < 100000; ++i) {
            const QString path = folder + QStringLiteral("/file %1.txt").arg(i);
            if (i % 2 == 0) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
                QVERIFY(fd >= 0);
                ::close(fd);
                there.prepend(QUrl::fromLocalFile(path));
            }
            drop.files.append(QUrl::fromLocalFile(path));
        }

        QVERIFY(handleDrop(drop, w.shelf, w.manager));
        // One filesChanged and one rowsInserted cover all 50,000 files.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(insertions, 1);
        QCOMPARE(insertedRows, 50000);
        QCOMPARE(w.shelf.fileCount(), 50000);
        QList<QUrl> shelved;
        for (const ShelfFile& file : w.shelf.files())
            shelved.append(file.url);
        QVERIFY(shelved == there);

        const auto pending = [&w] {
            return std::any_of(w.shelf.files().cbegin(), w.shelf.files().cend(),
                               [](const ShelfFile& file) { return file.detailsPending; });
        };
        // Each zero-length advance of the fake clock lets pending detail reads run; 100,000 turns
        // bounds the loop if they never finish.
        for (int turn = 0; pending() && turn < 100000; ++turn)
            w.clock.advance(0);
        QVERIFY(!pending());
        QCOMPARE(insertions, 1);
        QCOMPARE(removed.size() + moved.size(), 0);
        QCOMPARE(tab.files()->rowCount(), 50000);
        // Row 49999 is the oldest, "file 0.txt", which is empty.
        QCOMPARE(tab.files()->index(49999).data(ShelfFileListModel::SizeTextRole).toString(), "0 bytes");
        QVERIFY(w.manager.items().isEmpty());
    }

    // A long text is kept as any text: it reaches the history shortly after the drop was answered.
    void longTextIsKept() {
        World w;
        QString text;
        // Text of at least twice clipboardInlineDecodeBytes, which is why the entry is awaited
        // with QTRY rather than checked at once.
        for (int i = 0; text.size() < 2 * clipboardInlineDecodeBytes; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        FakeDropData drop;
        drop.text = QStringLiteral("  ") + text;
        QVERIFY(handleDrop(drop, w.shelf, w.manager));
        QTRY_COMPARE(w.manager.items().size(), 1);
        // The entry holds the text trimmed of the two leading spaces and the final newline.
        QCOMPARE(w.manager.items().first().content.text(), text.trimmed());
        QCOMPARE(w.manager.items().first().sourceApp, std::optional<QString>(QStringLiteral("Drop")));
        QVERIFY(w.shelf.files().isEmpty());
    }

    // A text longer than the history keeps is refused, and standard error says why, once.
    void textBeyondTheLimitIsRefused() {
        World w;
        FakeDropData drop;
        drop.text = QString(droppedTextLimit + 1, QLatin1Char('x'));
        QTemporaryFile said;
        QVERIFY(said.open());
        // Standard error is pointed at the temporary file for the call and restored afterwards;
        // fflush pushes buffered output into the file before the descriptor is put back.
        const int standardError = ::dup(STDERR_FILENO);
        ::dup2(said.handle(), STDERR_FILENO);
        const bool taken = handleDrop(drop, w.shelf, w.manager);
        std::fflush(stderr);
        ::dup2(standardError, STDERR_FILENO);
        ::close(standardError);
        QVERIFY(!taken);
        // Lets any deferred addition run, so an empty history really means the text was not
        // stored.
        QCoreApplication::processEvents();
        QVERIFY(w.manager.items().isEmpty());
        said.seek(0);
        const QList<QByteArray> lines = said.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        // The expected message shows droppedTextLimit as 67108864, and the refused text one
        // character more.
        QVERIFY2(lines.first().contains("dropped text of 67108865 characters was refused") &&
                     lines.first().contains("67108864"),
                 lines.first().constData());
    }

    // Text equal to an entry of the history promotes that entry instead of adding another.
    void equalTextPromotesTheEntry() {
        World w;
        // "other" is added last and so is on top; the drop's trimmed text equals the older entry,
        // which moves to the top with source "Drop" while the count stays two.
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

// Runs without a GUI application, which none of these tests needs.
QTEST_GUILESS_MAIN(tst_DropIntake)
#include "tst_DropIntake.moc"
