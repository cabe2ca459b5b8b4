#include "files/FileShelfManager.h"

#include "FakeClock.h"
#include "FakeFileIcons.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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

    // Another spelling of one file is another URL.
    void urlsCompareAsWritten() {
        World w;
        QVERIFY(QDir().mkdir(w.dir.filePath(QStringLiteral("folder"))));
        w.shelf.addFile(w.url(QStringLiteral("folder")));
        w.shelf.addFile(QUrl::fromLocalFile(w.dir.filePath(QStringLiteral("folder/"))));
        QCOMPARE(w.names(), QStringList({"folder", "folder"}));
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
