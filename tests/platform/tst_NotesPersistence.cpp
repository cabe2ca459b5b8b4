// The notes store against the real user-defaults store: what one run of Stowly writes, the next run reads.
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "platform/linux/SqliteUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using platform::linux_::SqliteUserDefaults;

namespace {

struct Snapshot {
    QList<NoteDocument> notes;
    std::optional<QUuid> selectedID;
};

} // namespace

class tst_NotesPersistence : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    int m_copies = 0;

    QString settingsFolder() const { return m_home.filePath(u"Stowly"_s); }

    // What a later process finds on the disk: a copy of the store's files as they are now, read by a store and a
    // notes store of their own (which then cannot write into the one under test).
    Snapshot readFromDisk() {
        const QString copy = m_home.filePath(u"copy-%1"_s.arg(++m_copies));
        QDir().mkpath(copy);
        for (const QString& suffix : {u""_s, u"-wal"_s}) {
            const QString file = SqliteUserDefaults::storeFileName + suffix;
            QFile::copy(QDir(settingsFolder()).filePath(file), QDir(copy).filePath(file));
        }
        FakeClock clock;
        SqliteUserDefaults defaults(copy, clock);
        NotesManager notes(defaults, clock);
        return {notes.notes(), notes.selectedID()};
    }

private slots:
    void init() {
        QVERIFY(m_home.isValid());
        QDir(settingsFolder()).removeRecursively();
    }

    void restartShowsTheSameNotes() {
        Snapshot before;
        {
            FakeClock clock;
            SqliteUserDefaults defaults(settingsFolder(), clock);
            NotesManager notes(defaults, clock);
            const QUuid list = notes.createNote(QStringLiteral("Groceries\n\u2610 Milk \U0001F95B\n\u2611 \"Eggs\"\\"));
            const QUuid meeting = notes.createRecordingNote(NoteRecordingKind::meeting);
            clock.advance(60.125);
            notes.attachRecordingTranscript(meeting, u"so we um agreed"_s, u"We agreed."_s);
            notes.toggleTranscriptVersion(meeting);
            notes.createNote(u"scratch"_s);
            notes.updateBody(u"scratch, edited\r\nwith\ttabs"_s, notes.notes().first().id);
            notes.select(list);
            before = {notes.notes(), notes.selectedID()};
            // A normal quit: the store and then the user defaults go away with changes still pending.
            QVERIFY(notes.hasPendingSave());
        }

        FakeClock clock;
        SqliteUserDefaults defaults(settingsFolder(), clock);
        NotesManager notes(defaults, clock);
        QCOMPARE(notes.notes().size(), 4);
        QCOMPARE(notes.notes(), before.notes);
        QCOMPARE(notes.selectedID(), before.selectedID);
        QCOMPARE(notes.notes().at(1).isShowingRawTranscript, true);
        QCOMPARE(notes.notes().at(2).body, before.notes.at(2).body); // exactly, not only canonically

        const Snapshot disk = readFromDisk();
        QCOMPARE(disk.notes, before.notes);
        QCOMPARE(disk.selectedID, before.selectedID);
    }

    void killTwoSecondsAfterTheLastChangeLosesNothing() {
        FakeClock clock;
        SqliteUserDefaults defaults(settingsFolder(), clock);
        NotesManager notes(defaults, clock);
        clock.advance(NotesManager::saveDelay);
        const QUuid id = notes.createNote(u"\u2022 "_s);
        for (const QString& text : {u"\u2022 h"_s, u"\u2022 he"_s, u"\u2022 hey"_s}) {
            clock.advance(0.05);
            notes.updateBody(text, id);
        }
        // Coalesced: right after the keys the disk still holds only what the start-up wrote.
        QCOMPARE(readFromDisk().notes.size(), 1);

        clock.advance(2.0);
        // No quit, no event loop, the store still alive: what is on the disk now is what a kill would leave.
        const Snapshot disk = readFromDisk();
        QCOMPARE(disk.notes, notes.notes());
        QCOMPARE(disk.notes.first().body, u"\u2022 hey"_s);
        QCOMPARE(disk.selectedID, id);
    }

    void quitWritesThePendingChange() {
        FakeClock clock;
        auto* defaults = new SqliteUserDefaults(settingsFolder(), clock);
        auto* notes = new NotesManager(*defaults, clock);
        notes->createNote(u"typed just before quitting"_s);
        QVERIFY(notes->hasPendingSave());

        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();

        // As with the shared store, nothing is destroyed: the quit alone must have written the note.
        QVERIFY(!notes->hasPendingSave());
        const Snapshot disk = readFromDisk();
        QCOMPARE(disk.notes.size(), 2);
        QCOMPARE(disk.notes.first().body, u"typed just before quitting"_s);
        delete notes;
        delete defaults;
    }

    // Notes typed while the disk is full are kept, the user is told once, and they reach the disk when space
    // returns, so the next start finds them.
    void notesTypedOnAFullDiskReachItLater() {
        FakeClock clock;
        SqliteUserDefaults defaults(settingsFolder(), clock);
        QList<platform::StoreReport::Kind> reports;
        defaults.setReporter([&](const platform::StoreReport& r) { reports.append(r.kind); });
        NotesManager notes(defaults, clock);
        clock.advance(NotesManager::saveDelay);
        const QUuid id = notes.createNote(u"\u2022 "_s);
        clock.advance(NotesManager::saveDelay);
        rlimit before = {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = before;
        full.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &full);
        // A long note, so that writing it needs more than the disk has left.
        notes.updateBody(u"\u2022 "_s + u"typed on a full disk. "_s.repeated(8000), id);
        // A note this long is encoded on a worker before the timed write.
        const auto writeWhenDue = [&](double seconds) {
            clock.advance(seconds);
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        };
        writeWhenDue(NotesManager::maxSaveDelay);
        notes.updateBody(notes.notes().first().body + u"more"_s, id);
        writeWhenDue(NotesManager::maxSaveDelay + SqliteUserDefaults::retryInterval);
        QCOMPARE(reports, QList{platform::StoreReport::Kind::writeFailing});
        QVERIFY(!defaults.unsavedKeys().isEmpty());

        ::setrlimit(RLIMIT_FSIZE, &before);
        // Not written before the retry: the disk still holds the note as it was before the disk filled up.
        QCOMPARE(readFromDisk().notes.first().body, u"\u2022 "_s);
        clock.advance(SqliteUserDefaults::retryInterval);
        QCOMPARE(reports.last(), platform::StoreReport::Kind::writeRecovered);
        QCOMPARE(readFromDisk().notes, notes.notes());
        QVERIFY(readFromDisk().notes.first().body.endsWith(u"more"_s));
    }
};

QTEST_GUILESS_MAIN(tst_NotesPersistence)
#include "tst_NotesPersistence.moc"
