#include "files/FileShelfManager.h"

#include "FakeClock.h"
#include "FakeFileIcons.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

class tst_FileShelfManager : public QObject {
    Q_OBJECT

    struct World {
        QTemporaryDir dir;
        FakeFileIcons icons;
        FakeClock clock;
        FileShelfManager shelf{icons, clock};

        QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
        QStringList names() const {
            QStringList list;
            for (const ShelfFile& file : shelf.files())
                list.append(file.name);
            return list;
        }
    };

private slots:
    // Each step is "name" (one addFile) or "a,b" (one addFiles), run in order with a second between them.
    void order_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("shelf");
        QTest::newRow("one by one") << QStringList{"A", "B"} << QStringList{"B", "A"};
        QTest::newRow("as one list") << QStringList{"A,B"} << QStringList{"B", "A"};
        QTest::newRow("twice in one list") << QStringList{"A,A"} << QStringList{"A"};
        QTest::newRow("list over an entry") << QStringList{"C", "A,B,C"} << QStringList{"B", "A", "C"};
        QTest::newRow("dropped again later") << QStringList{"A", "B", "A"} << QStringList{"B", "A"};
        QTest::newRow("empty list") << QStringList{"A", ""} << QStringList{"A"};
    }
    void order() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shelf);
        World w;
        QHash<QString, QDateTime> firstAdded;
        for (const QString& step : steps) {
            QList<QUrl> urls;
            for (const QString& name : step.split(QLatin1Char(','), Qt::SkipEmptyParts))
                urls.append(w.url(name));
            if (urls.size() == 1 && !step.contains(QLatin1Char(',')))
                w.shelf.addFile(urls.first());
            else
                w.shelf.addFiles(urls);
            for (const ShelfFile& file : w.shelf.files())
                firstAdded.insert(file.name, firstAdded.value(file.name, file.timestamp));
            w.clock.advance(1);
        }
        QCOMPARE(w.names(), shelf);
        // An entry keeps the time it first came onto the shelf.
        for (const ShelfFile& file : w.shelf.files())
            QCOMPARE(file.timestamp, firstAdded.value(file.name));
    }

    // However many files an addition brings, observers see one change; an addition of nothing new is no change.
    void oneChangePerAddition() {
        World w;
        w.shelf.addFile(w.url(QStringLiteral("C")));
        QSignalSpy changed(&w.shelf, &FileShelfManager::filesChanged);
        w.shelf.addFiles({w.url(QStringLiteral("A")), w.url(QStringLiteral("B")), w.url(QStringLiteral("A")),
                          w.url(QStringLiteral("C"))});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(w.names(), QStringList({"B", "A", "C"}));
        w.shelf.addFiles({w.url(QStringLiteral("A")), w.url(QStringLiteral("C"))});
        w.shelf.addFile(w.url(QStringLiteral("B")));
        QCOMPARE(changed.size(), 1);
        // A removed file is new again.
        w.shelf.remove(w.shelf.files().at(1).id);
        w.shelf.addFile(w.url(QStringLiteral("A")));
        QCOMPARE(w.names(), QStringList({"A", "B", "C"}));
    }

    // The icons and sizes of a large drop are read after it is on the shelf, top down, in slices between events:
    // the top of the drop at once, every record exactly once, whatever is added or removed meanwhile.
    void detailsOfALargeDropAreReadTopDown() {
        // Icons that take a while, as the desktop's do for files on a slow disk.
        struct SlowIcons final : platform::FileIcons {
            FakeFileIcons icons;
            QImage iconForFile(const QString& path, int side) const override {
                QThread::usleep(100);
                return icons.iconForFile(path, side);
            }
        } slow;
        FakeClock clock;
        FileShelfManager shelf(slow, clock);
        QTemporaryDir dir;
        const QString sized = dir.filePath(QStringLiteral("f7.txt"));
        QFile file(sized);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(700, 'x'));
        file.close();
        QList<QUrl> urls;
        for (int i = 0; i < 2000; ++i)
            urls.append(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f%1.txt").arg(i))));
        QSignalSpy changed(&shelf, &FileShelfManager::filesChanged);
        shelf.addFiles(urls);
        QCOMPARE(changed.size(), 1);

        const auto pending = [&shelf] {
            return std::count_if(shelf.files().cbegin(), shelf.files().cend(),
                                 [](const ShelfFile& file) { return file.detailsPending; });
        };
        QVERIFY(pending() > 0);
        for (qsizetype i = 0; i < shelf.files().size(); ++i) {
            const ShelfFile& file = shelf.files()[i];
            if (i < FileShelfManager::detailsReadAtOnce)
                QVERIFY2(!file.detailsPending, qPrintable(file.name));
            // Read from the top: no record is read below one that is not.
            if (i > 0 && shelf.files()[i - 1].detailsPending)
                QVERIFY2(file.detailsPending, qPrintable(file.name));
            QCOMPARE(file.timestamp, clock.now());
            if (file.detailsPending) {
                QVERIFY(file.icon.isNull());
                QCOMPARE(file.size, 0);
            }
        }

        // Meanwhile a pending record goes and a file comes on top.
        const ShelfFile gone = shelf.files().last();
        shelf.remove(gone.id);
        shelf.addFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("late.txt"))));
        for (int turn = 0; pending() > 0 && turn < 100000; ++turn)
            clock.advance(0);
        QCOMPARE(pending(), 0);
        QCOMPARE(clock.pendingCount(), 0);
        QStringList onShelf;
        for (const ShelfFile& file : shelf.files()) {
            onShelf.append(file.url.toLocalFile());
            QCOMPARE(file.icon.size(), QSize(ShelfFile::iconSide, ShelfFile::iconSide));
            QCOMPARE(file.size, file.url.toLocalFile() == sized ? 700 : 0);
        }
        QStringList asked = slow.icons.asked;
        QCOMPARE(asked.size(), onShelf.size());
        std::sort(asked.begin(), asked.end());
        std::sort(onShelf.begin(), onShelf.end());
        QCOMPARE(asked, onShelf);
        QVERIFY(!asked.contains(gone.url.toLocalFile()));
    }

    // Spellings of one path that differ only by ".", "..", doubled or trailing slashes are one tile, kept in the
    // clean spelling; a path through a symbolic link stays as it was named, and is a tile of its own. The fixture:
    // h/a.txt, h/sub/a.txt, and link -> h/sub. Each row adds its paths one by one; `tiles` is the shelf afterwards,
    // top first, as paths under the fixture.
    void spellingsOfOnePath_data() {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("tiles");
        QTest::newRow("dot and dot-dot") << QStringList{"h/../h/a.txt", "h/./a.txt", "h/a.txt"}
                                         << QStringList{"h/a.txt"};
        QTest::newRow("doubled and trailing slashes")
            << QStringList{"h//sub/", "h/sub", "h/sub//"} << QStringList{"h/sub"};
        QTest::newRow("through a link") << QStringList{"link/a.txt", "h/sub/a.txt", "link/./a.txt"}
                                        << QStringList{"h/sub/a.txt", "link/a.txt"};
        // Taken by name, "link/.." would be the fixture's own folder, where no a.txt is: the path keeps its
        // spelling rather than become another file's.
        QTest::newRow("dot-dot after a link")
            << QStringList{"link/../a.txt", "h/a.txt"} << QStringList{"h/a.txt", "link/../a.txt"};
        QTest::newRow("missing file") << QStringList{"h/gone/../none.txt", "h/none.txt"} << QStringList{"h/none.txt"};
    }
    void spellingsOfOnePath() {
        QFETCH(QStringList, added);
        QFETCH(QStringList, tiles);
        World w;
        QVERIFY(QDir().mkpath(w.dir.filePath(QStringLiteral("h/sub"))));
        for (const char* name : {"h/a.txt", "h/sub/a.txt"}) {
            QFile file(w.dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(QStringLiteral("h/sub"), w.dir.filePath(QStringLiteral("link"))));
        for (const QString& path : added)
            w.shelf.addFile(QUrl::fromLocalFile(w.dir.path() + QLatin1Char('/') + path));
        QStringList paths;
        for (const ShelfFile& file : w.shelf.files())
            paths.append(file.url.toLocalFile().mid(w.dir.path().size() + 1));
        QCOMPARE(paths, tiles);
    }

    void sizes_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "file";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link") << "link";
        QTest::newRow("missing") << "missing";
    }
    void sizes() {
        QFETCH(QString, kind);
        World w;
        const QString target = w.dir.filePath(QStringLiteral("report.pdf"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
        file.close();
        QString path = target;
        qint64 expected = 5000;
        if (kind == QLatin1String("folder")) {
            path = w.dir.filePath(QStringLiteral("Photos"));
            QDir().mkdir(path);
            expected = QFileInfo(path).size();
        } else if (kind == QLatin1String("link")) {
            path = w.dir.filePath(QStringLiteral("shortcut"));
            QVERIFY(QFile::link(target, path));
            expected = target.toUtf8().size();
        } else if (kind == QLatin1String("missing")) {
            path = w.dir.filePath(QStringLiteral("gone.txt"));
            expected = 0;
        }
        w.shelf.addFile(QUrl::fromLocalFile(path));
        const ShelfFile added = w.shelf.files().first();
        QCOMPARE(added.size, expected);
        QCOMPARE(added.name, QFileInfo(path).fileName());
        QCOMPARE(w.icons.asked, QStringList{path});
        QCOMPARE(added.icon.size(), QSize(ShelfFile::iconSide, ShelfFile::iconSide));
    }

    void removeAndClear() {
        World w;
        w.shelf.addFiles({w.url(QStringLiteral("a")), w.url(QStringLiteral("b"))});
        QSignalSpy changed(&w.shelf, &FileShelfManager::filesChanged);
        w.shelf.remove(QUuid::createUuid());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(w.shelf.fileCount(), 2);
        w.shelf.remove(w.shelf.files().last().id.toString());
        QCOMPARE(w.names(), QStringList{"b"});
        w.shelf.clearAll();
        QVERIFY(w.shelf.files().isEmpty());
        w.shelf.clearAll();
        QVERIFY(w.shelf.files().isEmpty());
    }

    void recordsAreTheirIds() {
        FakeFileIcons icons;
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
        const QDateTime t(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
        const QUuid id = QUuid::createUuid();
        QCOMPARE(ShelfFile::make(url, id, t, icons),
                 ShelfFile::make(QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")), id, t.addDays(1), icons));
        QVERIFY(!(ShelfFile::make(url, id, t, icons) == ShelfFile::make(url, QUuid::createUuid(), t, icons)));
    }
};

QTEST_GUILESS_MAIN(tst_FileShelfManager)
#include "tst_FileShelfManager.moc"
