// The notes store against the real user-defaults file: what one run of Stowly writes, the next run reads.
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "platform/linux/SettingsUserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using platform::linux_::SettingsUserDefaults;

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

    QString settingsFile() const { return m_home.filePath(u"Stowly.conf"_s); }

    // What a later process finds on the disk. QSettings keeps parsed files cached inside one process, so reading a
    // copy is what makes this a read of the disk rather than of that cache.
    Snapshot readFromDisk() {
        const QString copy = m_home.filePath(u"copy-%1.conf"_s.arg(++m_copies));
        if (!QFile::copy(settingsFile(), copy))
            return {};
        SettingsUserDefaults defaults(copy);
        FakeClock clock;
        NotesManager notes(defaults, clock);
        return {notes.notes(), notes.selectedID()};
    }

private slots:
    void init() {
        QVERIFY(m_home.isValid());
        QFile::remove(settingsFile());
    }

    void restartShowsTheSameNotes() {
        Snapshot before;
        {
            SettingsUserDefaults defaults(settingsFile());
            FakeClock clock;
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

        SettingsUserDefaults defaults(settingsFile());
        FakeClock clock;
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
        SettingsUserDefaults defaults(settingsFile());
        FakeClock clock;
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
        auto* defaults = new SettingsUserDefaults(settingsFile());
        FakeClock clock;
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
};

QTEST_GUILESS_MAIN(tst_NotesPersistence)
#include "tst_NotesPersistence.moc"
