/*
 * Tests ThumbnailCache, which keeps PNG thumbnails under a root folder with "normal" and "large"
 * subfolders, one entry per picture path in each. Each entry carries text keys for the picture's
 * URI, modification time and size, and holds or read accept it only when these match the file's
 * current stamp and the image fits its flavor. Other tests cover the path-to-URI and path-to-entry
 * mapping, the root chosen from the environment, owner-only permissions on what write makes, a
 * nanoseconds key for sub-second times, roots that cannot be written, and files that lie inside
 * the cache. POSIX utimensat and stat set nanosecond times and read raw permission bits.
 */
#include "files/ThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets the file's modification time to `seconds` and `nanoseconds` since 1970.
void setModified(const QString& path, qint64 seconds, long nanoseconds) {
    // utimensat takes the access and modification times as two timespecs, and both are set to the
    // same moment. AT_FDCWD with flags 0 resolves a relative path from the working directory and
    // follows symlinks.
    const timespec when = {time_t(seconds), nanoseconds};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Masking with 0777 keeps only the permission bits and drops the file type, so an entry compares
// equal to 0600. The zero-initialised struct gives 0 if stat fills nothing.
int modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}

// ARGB32 gives every test picture an alpha channel; writeThenRead checks that the written entry
// still has one.
QImage picture(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

class tst_ThumbnailCache : public QObject {
    Q_OBJECT

private slots:
    // Named as every program sharing the cache names them, so that an entry one of them made is found here.
    void entryNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::newRow("plain") << "/home/jens/photos/me.png"
                               << "file:///home/jens/photos/me.png";
        QTest::newRow("spaces") << "/home/a/Screenshot from 2026-12-15 18-22-47.png"
                                << "file:///home/a/Screenshot%20from%202026-12-15%2018-22-47.png";
        QTest::newRow("kept as they are") << "/x/a!$&'()*+,-.:=@_~.png"
                                          << "file:///x/a!$&'()*+,-.:=@_~.png";
        QTest::newRow("escaped") << "/x/a;#%?[]\"<>^`{|}\\.png"
                                 << "file:///x/a%3B%23%25%3F%5B%5D%22%3C%3E%5E%60%7B%7C%7D%5C.png";
        QTest::newRow("not ASCII") << QStringLiteral("/x/Bildschirmfoto \u00e9\u6f22.png")
                                   << "file:///x/Bildschirmfoto%20%C3%A9%E6%BC%A2.png";
        QTest::newRow("made clean") << "/x/./y/../z.png"
                                    << "file:///x/z.png";
    }
    void entryNames() {
        QFETCH(QString, path);
        QFETCH(QString, uri);
        QCOMPARE(ThumbnailCache::uriOf(path), uri);
    }

    // The example the desktop's cache is described with.
    void entryPath() {
        // The entry's file name depends only on the picture's path, so the same name appears under
        // normal/ and under large/.
        const ThumbnailCache cache(QStringLiteral("/home/jens/.cache/thumbnails"));
        QCOMPARE(cache.entryPath(QStringLiteral("/home/jens/photos/me.png"), ThumbnailCache::Flavor::normal),
                 QStringLiteral("/home/jens/.cache/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
        QCOMPARE(cache.entryPath(QStringLiteral("/home/jens/photos/me.png"), ThumbnailCache::Flavor::large),
                 QStringLiteral("/home/jens/.cache/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    }

    // An absolute XDG_CACHE_HOME gives its thumbnails folder. When the variable is unset or
    // relative, ~/.cache/thumbnails is used instead.
    void forUser_data() {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("root");
        QTest::newRow("set") << QByteArray("/tmp/c") << "/tmp/c/thumbnails";
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.cache/thumbnails";
        QTest::newRow("relative, ignored") << QByteArray("rel/c") << QDir::homePath() + "/.cache/thumbnails";
    }
    void forUser() {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, root);
        // The old value is kept so the environment can be put back once forUser has read it,
        // before QCOMPARE can end the test.
        const QByteArray before = qgetenv("XDG_CACHE_HOME");
        if (xdg.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", xdg);
        const QString made = ThumbnailCache::forUser().root();
        qputenv("XDG_CACHE_HOME", before);
        QCOMPARE(made, root);
    }

    // An entry is written whole, in one rename, readable by its owner alone, with the texts that say what it was
    // made of; the folders it makes are private too.
    void writeThenRead() {
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("Screenshot 1.png"));
        QVERIFY(picture(QSize(800, 500), Qt::red).save(shot));
        const ThumbnailCache cache(home.filePath(QStringLiteral("cache/thumbnails")));
        // stampOf gives the size in bytes and the modification time in whole seconds, agreeing
        // with QFileInfo.
        const std::optional<ThumbnailCache::Stamp> stamp = ThumbnailCache::stampOf(shot);
        QVERIFY(stamp);
        QCOMPARE(stamp->size, QFileInfo(shot).size());
        QCOMPARE(stamp->modified, QFileInfo(shot).lastModified().toSecsSinceEpoch());

        // write takes the picture's path, the flavor, the stamp, the thumbnail image and the size
        // of the full picture, here 800x500.
        QVERIFY(cache.write(shot, ThumbnailCache::Flavor::large, *stamp, picture(QSize(256, 160), Qt::red),
                            QSize(800, 500)));
        const QString entry = cache.entryPath(shot, ThumbnailCache::Flavor::large);
        // The entry is 0600, and every folder made on the way is 0700, including the "cache"
        // parent above the root.
        QCOMPARE(modeOf(entry), 0600);
        QCOMPARE(modeOf(home.filePath(QStringLiteral("cache"))), 0700);
        QCOMPARE(modeOf(cache.root()), 0700);
        QCOMPARE(modeOf(cache.root() + QStringLiteral("/large")), 0700);
        // Exactly one file is left in large/, so whatever write put down before its rename is
        // gone.
        QCOMPARE(QDir(cache.root() + QStringLiteral("/large")).entryList(QDir::Files),
                 QStringList{QFileInfo(entry).fileName()});

        // Loading the entry with QImage directly exposes its PNG text keys: the URI, the
        // modification time in seconds and the size in bytes.
        const QImage written(entry);
        QCOMPARE(written.text(QStringLiteral("Thumb::URI")), ThumbnailCache::uriOf(shot));
        QCOMPARE(written.text(QStringLiteral("Thumb::MTime")), QString::number(stamp->modified));
        QCOMPARE(written.text(QStringLiteral("Thumb::Size")), QString::number(stamp->size));
        QCOMPARE(written.size(), QSize(256, 160));
        QVERIFY(written.hasAlphaChannel());

        // The entry was written only under large, so the normal flavor holds nothing for the same
        // stamp.
        QVERIFY(cache.holds(shot, ThumbnailCache::Flavor::large, *stamp));
        const std::optional<QImage> read = cache.read(shot, ThumbnailCache::Flavor::large, *stamp);
        QVERIFY(read);
        QCOMPARE(read->pixelColor(128, 80), QColor(Qt::red));
        QVERIFY(!cache.holds(shot, ThumbnailCache::Flavor::normal, *stamp));
    }

    // An entry is taken only for the very file it was made of, as it was then.
    void entriesNotTaken_data() {
        // Each row spoils one thing. The stamp's time or size is off by one; another file's entry
        // sits under this file's name; the PNG is cut in half; a 256x160 image is placed where
        // 128x80 is accepted; or the Thumb::MTime key is left out.
        QTest::addColumn<QString>("change");
        QTest::newRow("written again") << "modified";
        QTest::newRow("another size") << "size";
        QTest::newRow("another file's entry") << "other";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("larger than its flavor") << "large";
        QTest::newRow("no modification time") << "no mtime";
    }
    void entriesNotTaken() {
        QFETCH(QString, change);
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("Screenshot 1.png"));
        const QString other = home.filePath(QStringLiteral("Screenshot 2.png"));
        QVERIFY(picture(QSize(800, 500), Qt::red).save(shot));
        QVERIFY(picture(QSize(800, 500), Qt::blue).save(other));
        const ThumbnailCache cache(home.filePath(QStringLiteral("thumbnails")));
        ThumbnailCache::Stamp stamp = *ThumbnailCache::stampOf(shot);
        const QString entry = cache.entryPath(shot, ThumbnailCache::Flavor::normal);
        QVERIFY(cache.write(shot, ThumbnailCache::Flavor::normal, stamp, picture(QSize(128, 80), Qt::red),
                            QSize(800, 500)));
        QVERIFY(cache.holds(shot, ThumbnailCache::Flavor::normal, stamp));
        if (change == QLatin1String("modified")) {
            stamp.modified += 1;
        } else if (change == QLatin1String("size")) {
            stamp.size += 1;
        } else if (change == QLatin1String("other")) {
            // The moved entry is valid for the other file, and the stamp is switched to that
            // file's, so only its URI fails to match this path.
            const ThumbnailCache::Stamp otherStamp = *ThumbnailCache::stampOf(other);
            QVERIFY(cache.write(other, ThumbnailCache::Flavor::normal, otherStamp, picture(QSize(128, 80), Qt::blue),
                                QSize(800, 500)));
            QFile::remove(entry);
            QVERIFY(QFile::rename(cache.entryPath(other, ThumbnailCache::Flavor::normal), entry));
            stamp = otherStamp;
        } else if (change == QLatin1String("cut")) {
            QFile file(entry);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 2));
        } else if (change == QLatin1String("large")) {
            // This entry is saved by hand rather than through write, with the URI and modification
            // time set to match this picture.
            QImage big = picture(QSize(256, 160), Qt::red);
            big.setText(QStringLiteral("Thumb::URI"), ThumbnailCache::uriOf(shot));
            big.setText(QStringLiteral("Thumb::MTime"), QString::number(stamp.modified));
            QVERIFY(big.save(entry, "PNG"));
        } else if (change == QLatin1String("no mtime")) {
            QImage bare = picture(QSize(128, 80), Qt::red);
            bare.setText(QStringLiteral("Thumb::URI"), ThumbnailCache::uriOf(shot));
            QVERIFY(bare.save(entry, "PNG"));
        }
        // holds and read must both refuse, so read never returns an image that holds would reject.
        QVERIFY(!cache.holds(shot, ThumbnailCache::Flavor::normal, stamp));
        QVERIFY(!cache.read(shot, ThumbnailCache::Flavor::normal, stamp));
    }

    // An entry names the modification time of the picture it was made of; it stands for the file only when that is
    // the file's time, to the precision the entry gives. Entries of other programs give whole seconds, or a
    // fraction; this program's own give the nanoseconds as well, so that a picture written again within the same
    // second, at the same size, is not shown as it was.
    void modificationTimes_data() {
        // "S" stands for the file's whole seconds, with a fraction or "+1" added to it. An empty
        // nanoseconds column makes an entry without this program's own nanoseconds key, like one
        // written by another program. For example, "S.25" against a file at .25 s is taken, and
        // "S.5" is not. Plain "S" is taken whatever the file's fraction, unless a nanoseconds key
        // disagrees or cannot be read as a number.
        QTest::addColumn<QString>("mtime");
        QTest::addColumn<QString>("nanoseconds");
        QTest::addColumn<long>("fileNanoseconds");
        QTest::addColumn<bool>("taken");
        QTest::newRow("whole seconds") << "S"
                                       << "" << 250'000'000L << true;
        QTest::newRow("the same fraction") << "S.25"
                                           << "" << 250'000'000L << true;
        QTest::newRow("a fraction later") << "S.5"
                                          << "" << 250'000'000L << false;
        QTest::newRow("a fraction earlier") << "S.1"
                                            << "" << 250'000'000L << false;
        QTest::newRow("a second later") << "S+1"
                                        << "" << 0L << false;
        QTest::newRow("nanoseconds agree") << "S"
                                           << "250000000" << 250'000'000L << true;
        QTest::newRow("written again within the second") << "S"
                                                         << "250000000" << 750'000'000L << false;
        QTest::newRow("not a number") << "S"
                                      << "soon" << 250'000'000L << false;
    }
    void modificationTimes() {
        QFETCH(QString, mtime);
        QFETCH(QString, nanoseconds);
        QFETCH(long, fileNanoseconds);
        QFETCH(bool, taken);
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("Screenshot 1.png"));
        QVERIFY(picture(QSize(40, 30), Qt::red).save(shot));
        const qint64 seconds = 1'760'000'000;
        setModified(shot, seconds, fileNanoseconds);
        const ThumbnailCache cache(home.filePath(QStringLiteral("thumbnails")));
        QImage entry = picture(QSize(40, 30), Qt::red);
        entry.setText(QStringLiteral("Thumb::URI"), ThumbnailCache::uriOf(shot));
        // "S+1" is replaced first, because replacing "S" first would leave "+1" stuck after the
        // seconds.
        mtime.replace(QLatin1String("S+1"), QString::number(seconds + 1));
        mtime.replace(QLatin1Char('S'), QString::number(seconds));
        entry.setText(QStringLiteral("Thumb::MTime"), mtime);
        if (!nanoseconds.isEmpty())
            entry.setText(QStringLiteral("X-Stowly::MTime::Nanoseconds"), nanoseconds);
        const QString entryPath = cache.entryPath(shot, ThumbnailCache::Flavor::normal);
        // The entry is saved by hand with only the keys under test, so its folder has to be made
        // first.
        QVERIFY(QDir().mkpath(QFileInfo(entryPath).path()));
        QVERIFY(entry.save(entryPath, "PNG"));
        QCOMPARE(cache.holds(shot, ThumbnailCache::Flavor::normal, *ThumbnailCache::stampOf(shot)), taken);
    }

    // The entry this program writes of a picture is not taken for the same file written again within the same
    // second at the same size.
    void rewrittenWithinTheSecond() {
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("Screenshot 1.png"));
        QVERIFY(picture(QSize(40, 30), Qt::red).save(shot));
        // The file is set at .1 s and later at .9 s of the same second, and the rewritten 40x30
        // picture keeps the same byte size. Only the sub-second part of the time tells the two
        // stamps apart.
        setModified(shot, 1'760'000'000, 100'000'000);
        const ThumbnailCache cache(home.filePath(QStringLiteral("thumbnails")));
        const ThumbnailCache::Stamp first = *ThumbnailCache::stampOf(shot);
        QVERIFY(
            cache.write(shot, ThumbnailCache::Flavor::normal, first, picture(QSize(40, 30), Qt::red), QSize(40, 30)));
        QVERIFY(cache.holds(shot, ThumbnailCache::Flavor::normal, first));
        QVERIFY(picture(QSize(40, 30), Qt::blue).save(shot));
        setModified(shot, 1'760'000'000, 900'000'000);
        const ThumbnailCache::Stamp second = *ThumbnailCache::stampOf(shot);
        QCOMPARE(second.size, first.size);
        QVERIFY(!cache.holds(shot, ThumbnailCache::Flavor::normal, second));
    }

    // A cache that cannot be written to is no failure of the picture, and leaves nothing behind.
    void unwritableCache() {
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("Screenshot 1.png"));
        QVERIFY(picture(QSize(16, 9), Qt::red).save(shot));
        // A plain file where the root folder should be makes write fail.
        QFile blocker(home.filePath(QStringLiteral("thumbnails")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const ThumbnailCache cache(home.filePath(QStringLiteral("thumbnails")));
        QVERIFY(!cache.write(shot, ThumbnailCache::Flavor::normal, *ThumbnailCache::stampOf(shot),
                             picture(QSize(16, 9), Qt::red), QSize(16, 9)));
        // Only the picture and the blocking file remain in home, so the failed write left nothing
        // behind.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    }

    // Whether the cache can take entries at all, and if not, which folder is in the way. Asking leaves the folder
    // the entries go to, and nothing in it.
    void whyUnwritable_data() {
        // blocked names a path made a plain file, and named is the folder the reason must mention;
        // empty means the cache is usable.
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("named");
        QTest::newRow("usable, made on asking") << ""
                                                << "";
        QTest::newRow("a file for the cache") << "thumbnails"
                                              << "thumbnails is there but is no folder";
        QTest::newRow("a file for its large entries") << "thumbnails/large"
                                                      << "thumbnails/large is there but is no folder";
    }
    void whyUnwritable() {
        QFETCH(QString, blocked);
        QFETCH(QString, named);
        QTemporaryDir home;
        if (!blocked.isEmpty()) {
            // Makes the parent folders so that "thumbnails/large" can be a plain file inside a
            // real thumbnails folder.
            QVERIFY(QDir().mkpath(QFileInfo(home.filePath(blocked)).path()));
            QFile blocker(home.filePath(blocked));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const ThumbnailCache cache(home.filePath(QStringLiteral("thumbnails")));
        const std::optional<QString> why = cache.whyUnwritable(ThumbnailCache::Flavor::large);
        if (named.isEmpty()) {
            QCOMPARE(why, std::nullopt);
            // Asking makes the large folder, and it must be left empty; Hidden is included so that
            // a leftover dot-file would also fail the check.
            QVERIFY(QDir(cache.root() + QStringLiteral("/large"))
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        } else {
            QVERIFY(why);
            // QVERIFY2 prints the reason if it does not name the blocking path.
            QVERIFY2(why->contains(home.filePath(named)), qPrintable(*why));
        }
    }

    // Nothing inside the cache is thumbnailed into it.
    void nothingOfTheCacheItself() {
        QTemporaryDir home;
        const ThumbnailCache cache(home.filePath(QStringLiteral("thumbnails")));
        QVERIFY(QDir().mkpath(cache.root() + QStringLiteral("/large")));
        const QString inside = cache.root() + QStringLiteral("/large/Screenshot 1.png");
        QVERIFY(picture(QSize(16, 9), Qt::red).save(inside));
        // contains is true for a picture under the cache root, and write refuses it even for the
        // normal flavor, which lies in another folder.
        QVERIFY(cache.contains(inside));
        QVERIFY(!cache.write(inside, ThumbnailCache::Flavor::normal, *ThumbnailCache::stampOf(inside),
                             picture(QSize(16, 9), Qt::red), QSize(16, 9)));
    }
};

QTEST_GUILESS_MAIN(tst_ThumbnailCache)
#include "tst_ThumbnailCache.moc"
