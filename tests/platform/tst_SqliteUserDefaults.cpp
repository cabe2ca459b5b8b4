// The real store on the disk, in temporary folders: what survives a restart, what a damaged file or a failing disk
// does to it, and who may read it.
#include "platform/linux/SqliteUserDefaults.h"

#include "FakeClock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::StoreReport;
using platform::linux_::SqliteUserDefaults;

Q_DECLARE_METATYPE(StoreReport::Kind)

namespace {

// A store in a folder of its own, with every report it makes.
struct Store {
    QString folder;
    FakeClock clock;
    QList<StoreReport> reports;
    std::unique_ptr<SqliteUserDefaults> defaults;

    explicit Store(const QString& f) : folder(f) {}
    SqliteUserDefaults& start() {
        defaults.reset();
        defaults = std::make_unique<SqliteUserDefaults>(folder, clock);
        defaults->setReporter([this](const StoreReport& r) { reports.append(r); });
        return *defaults;
    }
    QList<StoreReport::Kind> kinds() const {
        QList<StoreReport::Kind> k;
        for (const auto& r : reports)
            k.append(r.kind);
        return k;
    }
    QString file() const { return QDir(folder).filePath(SqliteUserDefaults::storeFileName); }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

unsigned modeOf(const QString& path) {
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Runs SQL on a store file from outside, as another program (or damage) would.
bool execOn(const QString& file, const QStringList& statements) {
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"outside"_s);
        db.setDatabaseName(file);
        ok = db.open();
        for (const QString& sql : statements)
            ok = ok && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"outside"_s);
    return ok;
}

// Files larger than `bytes` cannot be written while it lives: the disk is full as far as the process can tell.
struct FullDisk {
    rlimit before = {};
    explicit FullDisk(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit limit = before;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &before); }
};

// Runs `check` as a user who, unlike root, cannot write into a read-only folder, with `dir` made theirs; whether it
// passed. Root's tests run it in a child process that gives up root first.
bool asOrdinaryUser(const QString& dir, const std::function<bool()>& check) {
    if (::geteuid() != 0)
        return check();
    constexpr uid_t nobody = 65534;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    bool owned = ::chown(QFile::encodeName(dir).constData(), nobody, nobody) == 0;
    while (it.hasNext())
        owned = owned && ::chown(QFile::encodeName(it.next()).constData(), nobody, nobody) == 0;
    if (!owned)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class tst_SqliteUserDefaults : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_folders = 0;

    QString newFolder() { return m_dir.filePath(u"config-%1/Stowly"_s.arg(++m_folders)); }

private slots:
    void valuesKeepTheirTypeAcrossARestart_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("integer") << QVariant(qint64(100));
        QTest::newRow("beyond 32 bits") << QVariant(qint64(-5000000000));
        QTest::newRow("double") << QVariant(762689760.125);
        QTest::newRow("text") << QVariant(u"caf\u00E9 \U0001F95B \"x\"\n"_s);
        QTest::newRow("empty text") << QVariant(QString(u""_s));
        QTest::newRow("data") << QVariant(QByteArray("{\"notes\":[]}\0\xff", 15));
        QTest::newRow("empty data") << QVariant(QByteArray(""));
        QTest::newRow("list of texts") << QVariant(QStringList{u"a"_s, u"b, c"_s});
    }

    void valuesKeepTheirTypeAcrossARestart() {
        QFETCH(QVariant, value);
        Store s(newFolder());
        s.start().setValue(u"key/with slash"_s, value);
        s.defaults->setValue(u"other"_s, true);
        s.defaults->remove(u"other"_s);
        SqliteUserDefaults& again = s.start();
        QCOMPARE(again.value(u"key/with slash"_s), value);
        QCOMPARE(again.value(u"key/with slash"_s).typeId(),
                 value.typeId() == QMetaType::Int ? QMetaType::LongLong : value.typeId());
        QVERIFY(!again.contains(u"other"_s));
        QVERIFY(s.reports.isEmpty());
    }

    // A store file that cannot be read is moved aside exactly as it was, the user learns where, and the store
    // starts afresh next to it.
    void unreadableStoreIsKeptAsideUnchanged_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("not a database") << QByteArray("\"\nreplaceNotch=true\n");
        QTest::newRow("database header, then garbage") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x');
    }

    void unreadableStoreIsKeptAsideUnchanged() {
        QFETCH(QByteArray, damage);
        Store s(newFolder());
        QVERIFY(QDir().mkpath(s.folder));
        QVERIFY(writeFile(s.file(), damage));
        QVERIFY(::chmod(QFile::encodeName(s.file()).constData(), 0644) == 0);

        SqliteUserDefaults& defaults = s.start();
        QCOMPARE(s.kinds(), QList{StoreReport::Kind::storeKeptAside});
        const QString keptAt = s.reports.first().path;
        QVERIFY(keptAt.startsWith(s.file() + u".unreadable-"_s));
        QCOMPARE(readAll(keptAt), damage);
        QCOMPARE(modeOf(keptAt), 0600u);
        QCOMPARE(s.reports.first().count, 0);

        defaults.setValue(u"replaceNotch"_s, false);
        QCOMPARE(s.start().value(u"replaceNotch"_s), QVariant(false));
        QCOMPARE(readAll(keptAt), damage);
    }

    // A value stored without waiting for the disk is committed all the same: a process killed right after the call
    // leaves it in the store, and later writes that wait for the disk go on as before.
    void valueSyncedLaterSurvivesAKill() {
        Store s(newFolder());
        s.start().setValue(u"replaceNotch"_s, false);
        s.defaults.reset();
        const pid_t child = ::fork();
        if (child == 0) {
            FakeClock clock;
            // Never destroyed: the process is killed with it open.
            auto* defaults = new SqliteUserDefaults(s.folder, clock);
            defaults->setValueSyncedLater(u"stowly.notes.v3.recording"_s, QByteArray("heard so far"));
            ::raise(SIGKILL);
        }
        int status = 0;
        QVERIFY(::waitpid(child, &status, 0) == child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        SqliteUserDefaults& again = s.start();
        QCOMPARE(s.kinds(), QList<StoreReport::Kind>());
        QCOMPARE(again.dataValue(u"stowly.notes.v3.recording"_s), QByteArray("heard so far"));
        QCOMPARE(again.value(u"replaceNotch"_s), QVariant(false));
        again.setValueSyncedLater(u"stowly.notes.v3.recording"_s, QByteArray("more"));
        again.setValue(u"maxClipboardItems"_s, 40);
        QVERIFY(again.sync());
        QCOMPARE(s.start().dataValue(u"stowly.notes.v3.recording"_s), QByteArray("more"));
        QCOMPARE(s.defaults->value(u"maxClipboardItems"_s), QVariant(qint64(40)));
    }

    // Writes that leave the disk to the flusher also leave it the copying of a long log into the store file: a
    // value rewritten again and again keeps the log at about the length at which it is copied.
    void logStaysShortUnderValuesSyncedLater() {
        Store s(newFolder());
        SqliteUserDefaults& defaults = s.start();
        const QByteArray transcript(100 * 1024, 'w');
        for (int n = 0; n < 200; ++n) {
            defaults.setValueSyncedLater(u"stowly.notes.v3.recording"_s, transcript + QByteArray::number(n));
            if (n % 10 == 9)
                QVERIFY(defaults.sync());
        }
        const qint64 log = QFileInfo(s.file() + u"-wal"_s).size();
        qInfo("log after 20 MB written: %lld bytes", log);
        QVERIFY(log < 2 * SqliteUserDefaults::autoCheckpointPages * 4096);
        QCOMPARE(s.start().dataValue(u"stowly.notes.v3.recording"_s), transcript + "199");
    }

    // A page damaged in the middle of a sound store: the file is kept aside unchanged, and the values that can still
    // be read come along into the new store.
    void damagedPageKeepsWhatCanBeRead() {
        Store s(newFolder());
        SqliteUserDefaults& defaults = s.start();
        for (int n = 0; n < 300; ++n)
            defaults.setValue(u"key %1"_s.arg(n, 3, 10, QChar(u'0')), QByteArray(1000, char('a' + n % 26)));
        s.defaults.reset();
        QFile file(s.file());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 40 * 4096);
        QVERIFY(file.seek(30 * 4096));
        QVERIFY(file.write(QByteArray(4096, '\xA5')) == 4096);
        file.close();
        const QByteArray damaged = readAll(s.file());

        SqliteUserDefaults& again = s.start();
        QCOMPARE(s.kinds(), QList{StoreReport::Kind::storeKeptAside});
        QCOMPARE(readAll(s.reports.first().path), damaged);
        const int recovered = s.reports.first().count;
        QVERIFY(recovered > 0 && recovered < 300);
        QCOMPARE(again.dataValue(u"key 000"_s), QByteArray(1000, 'a'));
        QCOMPARE(s.start().dataValue(u"key 000"_s), QByteArray(1000, 'a'));
    }

    // A leaf page of the table overwritten with random bytes in front of the row that holds the notes: a pass over
    // the table stops at that page, but every row on the other pages still comes along, the notes among them.
    void damagedLeafCostsOnlyItsOwnRows() {
        Store s(newFolder());
        SqliteUserDefaults& defaults = s.start();
        QMap<QString, QByteArray> stored;
        for (int n = 1; n <= 90; ++n) {
            const QString key = u"setting %1"_s.arg(n, 2, 10, QChar(u'0'));
            stored.insert(key, "value of " + key.toLatin1() + ' ' + QByteArray(300, char('a' + n % 26)));
            defaults.setValue(key, stored.value(key));
        }
        const QString notesKey = u"stowly.notes.v3"_s;
        stored.insert(notesKey,
                      QByteArray(R"({"notes":[{"id":"6A1F0E4C-3B5D-4F8E-9C2A-1D7B8E9F0A3B","body":"groceries"}]})"));
        defaults.setValue(notesKey, stored.value(notesKey));
        s.defaults.reset();

        QByteArray file = readAll(s.file());
        QCOMPARE(file.size() % 4096, 0);
        QVERIFY2(file.size() / 4096 >= 10, "too few pages for a leaf in the middle");
        const qsizetype page = file.indexOf("value of setting 40") / 4096;
        QVERIFY(page > 0);
        QVERIFY(file.indexOf("groceries") / 4096 > page);
        // The keys whose values sit on that page: only they may be lost.
        QStringList onDamagedPage;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (file.indexOf(it.value()) / 4096 == page)
                onDamagedPage.append(it.key());
        }
        QVERIFY(onDamagedPage.contains(u"setting 40"_s));
        QRandomGenerator random(24);
        for (qsizetype i = page * 4096; i < (page + 1) * 4096; ++i)
            file[i] = char(random.bounded(256));
        QVERIFY(writeFile(s.file(), file));

        SqliteUserDefaults& again = s.start();
        QCOMPARE(s.kinds(), QList{StoreReport::Kind::storeKeptAside});
        QCOMPARE(readAll(s.reports.first().path), file);
        QCOMPARE(again.dataValue(notesKey), stored.value(notesKey));
        int carried = 0;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (onDamagedPage.contains(it.key()))
                continue;
            QVERIFY2(again.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(again.dataValue(it.key()), it.value());
            ++carried;
        }
        QVERIFY(s.reports.first().count >= carried);
        qInfo("%d pages, page %d damaged: %d of %d values carried over", int(file.size() / 4096), int(page + 1),
              s.reports.first().count, int(stored.size()));
        QCOMPARE(s.start().dataValue(notesKey), stored.value(notesKey));
    }

    // A database that is not ours is not written to either.
    void foreignDatabaseIsKeptAside() {
        Store s(newFolder());
        QVERIFY(QDir().mkpath(s.folder));
        QVERIFY(execOn(s.file(), {u"CREATE TABLE photos (name TEXT)"_s, u"INSERT INTO photos VALUES ('x')"_s}));
        const QByteArray before = readAll(s.file());
        s.start().setValue(u"k"_s, 1);
        QCOMPARE(s.kinds(), QList{StoreReport::Kind::storeKeptAside});
        QCOMPARE(readAll(s.reports.first().path), before);
    }

    // One row that cannot be read costs that value alone: it is moved to the kept-aside table, unchanged, and a
    // later write of the same key does not replace it.
    void unreadableRowIsKeptAsideAlone() {
        Store s(newFolder());
        SqliteUserDefaults& defaults = s.start();
        defaults.setValue(u"stowly.notes.v3"_s, QByteArray("{\"notes\":[]}"));
        defaults.setValue(u"replaceNotch"_s, false);
        defaults.setValue(u"maxClipboardItems"_s, 40);
        s.defaults.reset();
        QVERIFY(execOn(s.file(),
                       {u"UPDATE defaults SET kind = 'bool', value = 'yes' WHERE key = 'replaceNotch'"_s,
                        u"UPDATE defaults SET kind = 'variant', value = x'00ff' WHERE key = 'maxClipboardItems'"_s}));

        SqliteUserDefaults& again = s.start();
        QCOMPARE(s.kinds(), QList{StoreReport::Kind::valuesKeptAside});
        QCOMPARE(s.reports.first().count, 2);
        QCOMPARE(again.dataValue(u"stowly.notes.v3"_s), QByteArray("{\"notes\":[]}"));
        QVERIFY(!again.contains(u"replaceNotch"_s));
        again.setValue(u"replaceNotch"_s, true);
        s.defaults.reset();

        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"look"_s);
        db.setDatabaseName(s.file());
        QVERIFY(db.open());
        QSqlQuery kept(u"SELECT key, kind, value FROM kept_aside ORDER BY key"_s, db);
        QVERIFY(kept.next());
        QCOMPARE(kept.value(0).toString(), u"maxClipboardItems"_s);
        QCOMPARE(kept.value(2).toByteArray(), QByteArray("\x00\xff", 2));
        QVERIFY(kept.next());
        QCOMPARE(kept.value(0).toString(), u"replaceNotch"_s);
        QCOMPARE(kept.value(2).toString(), u"yes"_s);
        QVERIFY(!kept.next());
        kept.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"look"_s);
        QCOMPARE(s.start().value(u"replaceNotch"_s), QVariant(true));
    }

    // The first start takes over the settings file of earlier versions, once, and leaves it as it was. One damaged
    // line in it costs that line alone: the rest of the file is still read.
    void iniFileIsTakenOverOnce_data() {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<bool>("emptyStore");
        QTest::newRow("sound file") << QByteArray() << 0 << false;
        QTest::newRow("a stray quote line on top") << QByteArray("\"\n") << 1 << false;
        QTest::newRow("an empty store left by a start cut short") << QByteArray() << 0 << true;
    }

    void iniFileIsTakenOverOnce() {
        QFETCH(QByteArray, firstLine);
        QFETCH(int, unreadable);
        QFETCH(bool, emptyStore);
        Store s(newFolder());
        QVERIFY(QDir().mkpath(s.folder));
        if (emptyStore)
            QVERIFY(writeFile(s.file(), QByteArray()));
        const QString ini = QDir(s.folder).filePath(SqliteUserDefaults::iniFileName);
        const QByteArray contents =
            firstLine + "[General]\nmaxClipboardItems=40\nreplaceNotch=false\n"
                        "stowly.notes.v3=\"@ByteArray({\\\"notes\\\":[{\\\"body\\\":\\\"x, y\\\"},{}]})\"\n";
        QVERIFY(writeFile(ini, contents));

        SqliteUserDefaults& defaults = s.start();
        QCOMPARE(defaults.integerValue(u"maxClipboardItems"_s), 40);
        QCOMPARE(defaults.boolValue(u"replaceNotch"_s), false);
        QCOMPARE(defaults.dataValue(u"stowly.notes.v3"_s), QByteArray("{\"notes\":[{\"body\":\"x, y\"},{}]}"));
        if (unreadable > 0) {
            QCOMPARE(s.kinds(), QList{StoreReport::Kind::importIncomplete});
            QCOMPARE(s.reports.first().count, unreadable);
            QCOMPARE(s.reports.first().path, ini);
        } else {
            QVERIFY(s.reports.isEmpty());
        }
        QCOMPARE(readAll(ini), contents);

        // Taken over once: later changes to the old file are not read again.
        defaults.setValue(u"maxClipboardItems"_s, 60);
        QVERIFY(writeFile(ini, "[General]\nmaxClipboardItems=10\n"));
        QCOMPARE(s.start().integerValue(u"maxClipboardItems"_s), 60);
    }

    // A folder that cannot be made: every change stays readable, the failure is told once however many writes fail,
    // and the retries write everything once the folder can be made.
    void failedWritesAreKeptAndRetried() {
        const QString parent = m_dir.filePath(u"blocked-%1"_s.arg(++m_folders));
        QVERIFY(writeFile(parent, "a file where the config folder should be"));
        Store s(parent + u"/Stowly"_s);
        SqliteUserDefaults& defaults = s.start();
        defaults.setValue(u"stowly.notes.v3"_s, QByteArray("typed"));
        defaults.setValue(u"replaceNotch"_s, false);
        QVERIFY(!defaults.sync());
        s.clock.advance(SqliteUserDefaults::retryInterval * 3);

        QCOMPARE(s.kinds(), QList{StoreReport::Kind::writeFailing});
        QVERIFY(!s.reports.first().detail.isEmpty());
        QCOMPARE(defaults.dataValue(u"stowly.notes.v3"_s), QByteArray("typed"));
        QCOMPARE(defaults.unsavedKeys(), (QStringList{u"replaceNotch"_s, u"stowly.notes.v3"_s}));

        QVERIFY(QFile::remove(parent));
        s.clock.advance(SqliteUserDefaults::retryInterval);
        QCOMPARE(s.kinds(), (QList{StoreReport::Kind::writeFailing, StoreReport::Kind::writeRecovered}));
        QVERIFY(defaults.unsavedKeys().isEmpty());
        SqliteUserDefaults& again = s.start();
        QCOMPARE(again.dataValue(u"stowly.notes.v3"_s), QByteArray("typed"));
        QCOMPARE(again.boolValue(u"replaceNotch"_s), false);
    }

    // A config folder made read-only while Stowly was not running: the store is read as it stands, a change stays
    // in memory and is told once, and it is written when the folder can be written again.
    void readOnlyFolderIsReadAndWrittenLater() {
        QTemporaryDir top;
        QVERIFY(QFile::setPermissions(top.path(), QFileDevice::Permissions(0x7755)));
        Store s(top.filePath(u"Stowly"_s));
        s.start().setValue(u"stowly.notes.v3"_s, QByteArray("before"));
        s.defaults.reset();

        const bool passed = asOrdinaryUser(s.folder, [&] {
            if (::chmod(QFile::encodeName(s.folder).constData(), 0500) != 0)
                return false;
            SqliteUserDefaults& defaults = s.start();
            bool ok = defaults.dataValue(u"stowly.notes.v3"_s) == "before";
            defaults.setValue(u"stowly.notes.v3"_s, QByteArray("typed"));
            s.clock.advance(SqliteUserDefaults::retryInterval * 2);
            ok = ok && s.kinds() == QList{StoreReport::Kind::writeFailing} &&
                 defaults.dataValue(u"stowly.notes.v3"_s) == "typed" && !defaults.unsavedKeys().isEmpty();
            if (::chmod(QFile::encodeName(s.folder).constData(), 0700) != 0)
                return false;
            s.clock.advance(SqliteUserDefaults::retryInterval);
            ok = ok && s.kinds().last() == StoreReport::Kind::writeRecovered;
            s.defaults.reset();
            ok = ok && s.start().dataValue(u"stowly.notes.v3"_s) == "typed";
            for (const StoreReport& r : s.reports) {
                if (!ok)
                    qWarning("report %d: %s", int(r.kind), qPrintable(r.detail));
            }
            return ok;
        });
        QVERIFY(passed);
    }

    // A store file that is there but cannot be written (a read-only home, a file made read-only): the report names
    // the opening for writing that failed, never the making of a file that exists.
    void unwritableStoreFileIsNamed_data() {
        QTest::addColumn<int>("folderMode");
        QTest::newRow("read-only file in a writable folder") << 0700;
        QTest::newRow("read-only file in a read-only folder") << 0500;
    }
    void unwritableStoreFileIsNamed() {
        QFETCH(int, folderMode);
        QTemporaryDir top;
        QVERIFY(QFile::setPermissions(top.path(), QFileDevice::Permissions(0x7755)));
        Store s(top.filePath(u"Stowly"_s));
        s.start().setValue(u"stowly.notes.v3"_s, QByteArray("before"));
        s.defaults.reset();

        const bool passed = asOrdinaryUser(s.folder, [&] {
            if (::chmod(QFile::encodeName(s.file()).constData(), 0400) != 0 ||
                ::chmod(QFile::encodeName(s.folder).constData(), mode_t(folderMode)) != 0)
                return false;
            SqliteUserDefaults& defaults = s.start();
            defaults.setValue(u"stowly.notes.v3"_s, QByteArray("typed"));
            bool ok = s.kinds() == QList{StoreReport::Kind::writeFailing};
            const QString detail = s.reports.isEmpty() ? QString() : s.reports.first().detail;
            ok = ok && detail.contains(u"cannot open "_s + s.file() + u" for writing: "_s) &&
                 !detail.contains(u"cannot create"_s);
            if (!ok)
                qWarning("detail: %s", qPrintable(detail));
            return ok;
        });
        QVERIFY(passed);
    }

    // A full disk in the middle of a run: the commit fails, nothing is taken as saved, and the next retry after
    // space returns writes it.
    void fullDiskIsToldOnceAndRetried() {
        Store s(newFolder());
        SqliteUserDefaults& defaults = s.start();
        defaults.setValue(u"small"_s, 1);
        const QByteArray big(1 << 20, 'n');
        {
            FullDisk full(64 * 1024);
            defaults.setValue(u"stowly.notes.v3"_s, big);
            defaults.setValue(u"small"_s, 2);
            QVERIFY(!defaults.sync());
            s.clock.advance(SqliteUserDefaults::retryInterval);
            QCOMPARE(s.kinds(), QList{StoreReport::Kind::writeFailing});
            QCOMPARE(defaults.unsavedKeys(), (QStringList{u"small"_s, u"stowly.notes.v3"_s}));
        }
        s.clock.advance(SqliteUserDefaults::retryInterval);
        QCOMPARE(s.kinds(), (QList{StoreReport::Kind::writeFailing, StoreReport::Kind::writeRecovered}));
        SqliteUserDefaults& again = s.start();
        QCOMPARE(again.dataValue(u"stowly.notes.v3"_s), big);
        QCOMPARE(again.integerValue(u"small"_s), 2);
    }

    // Changes stored together reach the disk together: while the disk is full none of them is there (the store
    // still reads them all from memory), once it has room again all of them are, a removal among them too.
    void changesStoredTogetherLandTogether() {
        Store s(newFolder());
        SqliteUserDefaults& defaults = s.start();
        defaults.setValue(u"stowly.notes.v3.order"_s, QByteArray("[old]"));
        defaults.setValue(u"stowly.notes.v3.note.A"_s, QByteArray("old A"));
        defaults.setValue(u"stowly.notes.v3.note.B"_s, QByteArray("old B"));
        const auto onDisk = [&] {
            QStringList rows;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"look"_s);
                db.setDatabaseName(s.file());
                db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
                if (db.open()) {
                    QSqlQuery query(u"SELECT key, length(value) FROM defaults ORDER BY key"_s, db);
                    while (query.next())
                        rows.append(query.value(0).toString() + u'=' + query.value(1).toString());
                }
            }
            QSqlDatabase::removeDatabase(u"look"_s);
            return rows;
        };
        const QStringList before = onDisk();
        const QByteArray big(1 << 20, 'n');
        const QList<platform::UserDefaults::Change> changes{{u"stowly.notes.v3.note.A"_s, big},
                                                            {u"stowly.notes.v3.note.B"_s, QVariant()},
                                                            {u"stowly.notes.v3.order"_s, QByteArray("[A]")}};
        {
            FullDisk full(64 * 1024);
            defaults.changeValuesSyncedLater(changes);
            QCOMPARE(s.kinds(), QList{StoreReport::Kind::writeFailing});
            QCOMPARE(onDisk(), before);
            QCOMPARE(defaults.dataValue(u"stowly.notes.v3.note.A"_s), big);
            QVERIFY(!defaults.contains(u"stowly.notes.v3.note.B"_s));
        }
        s.clock.advance(SqliteUserDefaults::retryInterval);
        QCOMPARE(s.kinds().last(), StoreReport::Kind::writeRecovered);
        QCOMPARE(onDisk(), (QStringList{u"stowly.notes.v3.note.A=%1"_s.arg(big.size()), u"stowly.notes.v3.order=3"_s}));
        SqliteUserDefaults& again = s.start();
        QCOMPARE(again.dataValue(u"stowly.notes.v3.note.A"_s), big);
        QCOMPARE(again.keys().size(), 2);
    }

    // Folders Stowly makes are 0700, also a config home that did not exist, and its files 0600; an older folder
    // and settings file are narrowed. Folders above that were there already are left alone.
    void privateFoldersAndFiles() {
        const QString home = m_dir.filePath(u"home-%1"_s.arg(++m_folders));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::setPermissions(home, QFileDevice::Permissions(0x7755)));
        const unsigned homeMode = modeOf(home);
        Store fresh(home + u"/.config/Stowly"_s);
        fresh.start().setValue(u"k"_s, u"private"_s);
        QCOMPARE(modeOf(home), homeMode);
        QCOMPARE(modeOf(home + u"/.config"_s), 0700u);
        QCOMPARE(modeOf(fresh.folder), 0700u);
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s})
            QCOMPARE(modeOf(fresh.file() + suffix), 0600u);

        Store older(newFolder());
        QVERIFY(QDir().mkpath(older.folder));
        const QString ini = QDir(older.folder).filePath(SqliteUserDefaults::iniFileName);
        QVERIFY(writeFile(ini, "[General]\nreplaceNotch=true\n"));
        QVERIFY(::chmod(QFile::encodeName(older.folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(ini).constData(), 0644) == 0);
        older.start();
        QCOMPARE(modeOf(older.folder), 0700u);
        QCOMPARE(modeOf(ini), 0600u);
        QCOMPARE(modeOf(older.file()), 0600u);
    }
};

QTEST_GUILESS_MAIN(tst_SqliteUserDefaults)
#include "tst_SqliteUserDefaults.moc"
