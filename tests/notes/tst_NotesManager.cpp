/*
 * Exercises NotesManager through fakes: an in-memory defaults store that records each key written
 * and counts syncs, and a fake clock that moves only when a test advances it, so the coalesced
 * save falls due exactly when a test chooses. Each test seeds stored values (a single JSON
 * archive, a legacy item list, per-note keys or a kept recording), builds the manager with
 * Store::start, and checks the loaded notes and selection. It then calls settle() and reads back
 * what was written, through helpers that turn the stored values into one archive object. The cases
 * cover loading and migration, keeping damaged values aside, editing, the timing and size of
 * writes, and the list model.
 */
#include "notes/NotesManager.h"

#include "dictation/TranscriptFormatter.h"

#include "FakeClock.h"
#include "MemoryUserDefaults.h"
#include "StoredNotes.h"
#include "base/RecordCoding.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// The single-archive key. The manager reads it at start, and once the notes have been written
// under per-note keys, the key is no longer present in the defaults.
const QString archiveKey = u"stowly.notes.v3"_s;
// The legacy list key. The manager only reads it: the tests check that its value is left exactly
// as seeded.
const QString legacyKey = u"stowly.notes.v2"_s;

// Reads back what the manager stored as one object with "notes" and "selectedID". Tests rely on
// this working even after the single archive key has been removed, so the comparison does not
// depend on how the manager splits its keys.
QJsonObject stored(const MemoryUserDefaults& defaults) {
    return storedNotesArchive(defaults);
}

// Collects each stored note's "body" in stored order. A note whose body is not a string yields an
// empty string, as QJsonValue::toString does.
QStringList storedBodies(const MemoryUserDefaults& defaults) {
    QStringList bodies;
    for (const QJsonValue& note : stored(defaults).value("notes").toArray())
        bodies.append(note.toObject().value("body").toString());
    return bodies;
}

// Reads a file from the directory in STOWLY_TEST_DATA. A missing fixture stops the whole run
// through qFatal, so no test goes on with absent data.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(STOWLY_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Builds one item in the legacy list format with a fresh random id. The indent key is inserted
// only when indent is defined, so passing QJsonValue::Undefined produces the item without indent
// that one migration row needs.
QJsonObject legacyItem(const QString& text, bool done, const QJsonValue& indent) {
    QJsonObject item{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", text}, {"done", done}};
    if (!indent.isUndefined())
        item.insert("indent", indent);
    return item;
}

// Compact serialisation of an array, the byte form the legacy rows store under legacyKey.
QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The fake clock with a wall time that can be set back, as a time sync or the user may do, while the scheduled work
// keeps its own pace.
class SteppedClock final : public platform::Clock {
public:
    // Only the wall time is shifted: now() adds offset seconds to the fake's time, while after()
    // and schedule() pass straight to the fake. A negative offset therefore moves now() back and
    // leaves the firing of scheduled work untouched.
    QDateTime now() const override { return fake.now().addSecs(offset); }
    void after(double seconds, QObject* context, std::function<void()> work) override {
        fake.after(seconds, context, std::move(work));
    }
    std::unique_ptr<platform::Timer> schedule(double seconds, bool repeats, QObject* context,
                                              std::function<void()> work) override {
        return fake.schedule(seconds, repeats, context, std::move(work));
    }
    FakeClock fake;
    // Seconds added to now(); -3600 moves the wall clock one hour back.
    qint64 offset = 0;
};

// The store with its fakes; a fixture per test keeps each one's clock and defaults apart.
struct Store {
    // Its writes list records each key written in order, and syncs counts syncs. Tests clear or
    // count both around a single action to see exactly what that action stored.
    MemoryUserDefaults defaults;
    FakeClock clock;
    // Made by start(). Resetting it destroys the manager, which writes any pending change at once;
    // tests use this to stand for shutdown or to start again on the same defaults.
    std::unique_ptr<NotesManager> notes;

    // The constructor loads from the defaults, so every stored value a test needs must be seeded
    // before this call.
    NotesManager& start() {
        notes = std::make_unique<NotesManager>(defaults, clock);
        return *notes;
    }
    // Converts the clock's time with referenceSeconds, the unit of createdAt and modifiedAt. This
    // lets tests compare note dates exactly.
    double now() const { return referenceSeconds(clock.now()); }
    // Lets the coalesced write fall due.
    void settle() { clock.advance(NotesManager::saveDelay); }
};

} // namespace

// Each private slot is a test. A slot named X_data declares columns and rows, and X runs once per
// row, reading the row with QFETCH.
class tst_NotesManager : public QObject {
    Q_OBJECT
private slots:
    // With empty defaults the manager makes one empty note, dated at the clock's now and selected.
    // Making it counts as a change: hasPendingSave stays true until settle() lets the coalesced
    // write run, and nothing is written under the legacy key.
    void firstStartMakesOneEmptySelectedNote() {
        Store s;
        NotesManager& notes = s.start();
        QCOMPARE(notes.notes().size(), 1);
        const NoteDocument& note = notes.notes().first();
        QCOMPARE(note.body, QString());
        QCOMPARE(note.createdAt, s.now());
        QCOMPARE(note.modifiedAt, s.now());
        QVERIFY(!note.rawTranscript && !note.polishedTranscript && !note.isShowingRawTranscript);
        QCOMPARE(notes.selectedID(), note.id);
        QCOMPARE(notes.selectedNote(), note);

        // Written like any other change: within saveDelay.
        QVERIFY(notes.hasPendingSave());
        s.settle();
        const QJsonObject archive = stored(s.defaults);
        QCOMPARE(archive.value("selectedID").toString(), uuidString(note.id));
        QCOMPARE(archive.value("notes").toArray().size(), 1);
        QVERIFY(!notes.hasPendingSave());
        QVERIFY(!s.defaults.contains(legacyKey));
    }

    // The fixture holds two notes. The first has both transcript versions, showing polished; the
    // second is a checklist with no transcripts. Fractional dates such as 762689700.25 must
    // survive loading exactly.
    void readsHandWrittenArchive() {
        Store s;
        s.defaults.setValue(archiveKey, fixture("archive-v3.json"));
        NotesManager& notes = s.start();

        QCOMPARE(notes.notes().size(), 2);
        const NoteDocument& meeting = notes.notes().at(0);
        QCOMPARE(meeting.id, QUuid::fromString(u"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"_s));
        QCOMPARE(meeting.title(), QStringLiteral("Meeting \u2014 Mar 3, 2025 at 10:15"));
        QCOMPARE(meeting.rawTranscript, u"  we agreed to ship on friday  "_s);
        QCOMPARE(meeting.polishedTranscript, u"We agreed to ship on Friday."_s);
        QCOMPARE(meeting.isShowingRawTranscript, false);
        QCOMPARE(meeting.createdAt, 762689700.25);
        QCOMPARE(meeting.modifiedAt, 762689760.125);
        QVERIFY(meeting.hasTranscriptVersions());

        const NoteDocument& list = notes.notes().at(1);
        QCOMPARE(list.body, QStringLiteral("\u2610 Milk\n    \u2611 Eggs"));
        QVERIFY(!list.rawTranscript && !list.polishedTranscript && !list.isShowingRawTranscript);
        QCOMPARE(list.createdAt, 699999999.5);
        // The selection was stored in lower case and names the second note.
        QCOMPARE(notes.selectedID(), list.id);

        // Written back once, in our own spelling, and read back equal.
        s.settle();
        const QJsonObject archive = stored(s.defaults);
        QCOMPARE(archive.value("selectedID").toString(), u"9B2F6A3E-1C4D-4E8F-A0B1-C2D3E4F5A6B7"_s);
        // Notes without transcripts are written with no rawTranscript key at all, and the archive
        // carries no "version" key, so absent fields are omitted rather than stored as null.
        QVERIFY(!archive.contains("version"));
        QVERIFY(!archive.value("notes").toArray().at(1).toObject().contains("rawTranscript"));
        // Taken over: each note is kept under its own key now, and the single archive is gone.
        QVERIFY(!s.defaults.contains(archiveKey));
        // copyStoredValues moves every stored value into a fresh fixture. The second start then
        // reads only what the first wrote, which proves the write-back round-trips to equal notes.
        Store again;
        copyStoredValues(s.defaults, again.defaults);
        QCOMPARE(again.start().notes(), notes.notes());
    }

    // A selection naming a stored note is kept. An unknown id or a missing selection falls back to
    // the first note, index 0, and that fallback is written back.
    void storedSelectionIsChecked_data() {
        QTest::addColumn<QJsonValue>("selectedID");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("names the second note") << QJsonValue(u"00000000-0000-0000-0000-00000000000B"_s) << 1;
        QTest::newRow("names no note") << QJsonValue(QUuid::createUuid().toString(QUuid::WithoutBraces)) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }

    void storedSelectionIsChecked() {
        QFETCH(QJsonValue, selectedID);
        QFETCH(int, expectedIndex);
        QJsonArray list;
        // Each note carries id, body, createdAt and modifiedAt, enough for it to load. Both
        // selection rows must therefore resolve among exactly these two.
        for (const char* id : {"00000000-0000-0000-0000-00000000000A", "00000000-0000-0000-0000-00000000000B"})
            list.append(QJsonObject{{"id", id}, {"body", "x"}, {"createdAt", 1}, {"modifiedAt", 2}});
        QJsonObject archive{{"notes", list}};
        if (!selectedID.isUndefined())
            archive.insert("selectedID", selectedID);
        Store s;
        // Stored as indented JSON, the default of toJson, while other tests store compact JSON;
        // the reader takes either.
        s.defaults.setValue(archiveKey, QJsonDocument(archive).toJson());
        NotesManager& notes = s.start();
        const QUuid expected = notes.notes().at(expectedIndex).id;
        QCOMPARE(notes.selectedID(), expected);
        s.settle();
        QCOMPARE(stored(s.defaults).value("selectedID").toString(), uuidString(expected));
    }

    // Worked example for the first row. Milk (undone, indent 0) becomes "☐ Milk". The
    // whitespace-only item is dropped. Eggs (done, indent 2) becomes four spaces and "☑ Eggs", two
    // spaces per level. Indent -3 counts as 0. Every row ending in an empty body rejects the whole
    // list, so the start makes the usual single empty note.
    void legacyMigration_data() {
        QTest::addColumn<QByteArray>("legacy");
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QString>("body");
        const QByteArray partExample = json({legacyItem("Milk", false, 0), legacyItem("  ", true, 1),
                                             legacyItem("Eggs", true, 2), legacyItem("x", false, -3)});
        const QString migrated = QStringLiteral("\u2610 Milk\n    \u2611 Eggs\n\u2610 x");

        QTest::newRow("items in order, blank dropped, negative indent") << partExample << QByteArray() << migrated;
        // An archive whose notes list is empty does not block migration: the legacy list still
        // becomes the first note.
        QTest::newRow("current archive without notes")
            << partExample << QByteArray(R"({"notes":[],"selectedID":"00000000-0000-0000-0000-00000000000A"})")
            << migrated;
        // Text after the marker is kept exactly, including the leading space and the tab. An item
        // made only of a newline counts as blank and is dropped.
        QTest::newRow("text kept untrimmed") << json({legacyItem(" spaced\t", false, 0), legacyItem("\n", false, 0)})
                                             << QByteArray() << QStringLiteral("\u2610  spaced\t");
        QTest::newRow("item without indent: whole array ignored")
            << json({legacyItem("Milk", false, 0), legacyItem("Eggs", true, QJsonValue::Undefined)}) << QByteArray()
            << QString();
        QTest::newRow("indent with a fraction") << json({legacyItem("Milk", false, 1.5)}) << QByteArray() << QString();
        // 9223372036854775808 is one past the largest signed 64-bit value, so it cannot be read as
        // an integer indent and the whole list is ignored.
        QTest::newRow("indent beyond 64 bits")
            << QByteArray(R"([{"id":"00000000-0000-0000-0000-00000000000A","text":"a","done":true,)"
                          R"("indent":9223372036854775808}])")
            << QByteArray() << QString();
        QTest::newRow("done as number")
            << QByteArray(R"([{"id":"00000000-0000-0000-0000-00000000000A","text":"a","done":1,"indent":0}])")
            << QByteArray() << QString();
        QTest::newRow("invalid id") << QByteArray(R"([{"id":"a","text":"a","done":true,"indent":0}])") << QByteArray()
                                    << QString();
        QTest::newRow("not an array") << QByteArray(R"({"items":[]})") << QByteArray() << QString();
        QTest::newRow("no item with text") << json({legacyItem(" ", true, 0)}) << QByteArray() << QString();
        // Indents are clamped to 16 levels, i.e. 32 spaces: the largest 64-bit value, 16 and 17
        // all give 32 spaces. A float with no fraction, 2.0, is accepted as level 2, i.e. four
        // spaces.
        QTest::newRow("huge indent is clamped")
            << QByteArray(R"([{"id":"00000000-0000-0000-0000-00000000000A","text":"deep","done":false,)"
                          R"("indent":9223372036854775807},)"
                          R"({"id":"00000000-0000-0000-0000-00000000000B","text":"max","done":true,"indent":16},)"
                          R"({"id":"00000000-0000-0000-0000-00000000000C","text":"over","done":true,"indent":17},)"
                          R"({"id":"00000000-0000-0000-0000-00000000000D","text":"whole","done":false,"indent":2.0}])")
            << QByteArray()
            << QString(32, u' ') + QStringLiteral("\u2610 deep\n") + QString(32, u' ') +
                   QStringLiteral("\u2611 max\n") + QString(32, u' ') + QStringLiteral("\u2611 over\n    \u2610 whole");
    }

    // After migration the single note holds the converted body and is selected. The write carries
    // that body, and the legacy value stays byte-for-byte as seeded.
    void legacyMigration() {
        QFETCH(QByteArray, legacy);
        QFETCH(QByteArray, current);
        QFETCH(QString, body);
        Store s;
        s.defaults.setValue(legacyKey, legacy);
        if (!current.isEmpty())
            s.defaults.setValue(archiveKey, current);
        NotesManager& notes = s.start();
        QCOMPARE(notes.notes().size(), 1);
        QCOMPARE(notes.notes().first().body, body);
        QCOMPARE(notes.selectedID(), notes.notes().first().id);
        s.settle();
        QCOMPARE(storedBodies(s.defaults), QStringList{body});
        // Read only, never removed; an archive without notes is nothing to keep aside.
        QCOMPARE(s.defaults.value(legacyKey).toByteArray(), legacy);
        QVERIFY(!s.defaults.contains(NotesManager::unreadableArchiveKey));

        // The next start finds the current archive and does not migrate again.
        s.notes.reset();
        s.defaults.setValue(legacyKey, json({legacyItem("Other", false, 0)}));
        QCOMPARE(s.start().notes().first().body, body);
    }

    // In every row no note can be read: the JSON is broken, the only note lacks modifiedAt,
    // "notes" is missing, the notes list is empty, a date overflows, or the value is a string list
    // rather than bytes. The start therefore proceeds as if there were no archive.
    void unreadableArchiveIsKeptAside_data() {
        QTest::addColumn<QVariant>("damaged");
        const auto data = [](const char* json) { return QVariant(QByteArray(json)); };
        QTest::newRow("not JSON") << data(R"({"notes":[{"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D",)");
        QTest::newRow("one note lacks a key")
            << data(R"({"notes":[{"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D","body":"kept","createdAt":1}]})");
        QTest::newRow("notes missing") << data(R"({"selectedID":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"})");
        QTest::newRow("selection not a UUID") << data(R"({"notes":[],"selectedID":7})");
        // 1e999 is beyond the double range, so the createdAt value is rejected instead of being
        // taken as a date.
        QTest::newRow("number out of range") << data(R"({"notes":[{"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D",)"
                                                     R"("body":"b","createdAt":1e999,"modifiedAt":1}]})");
        // What the settings file gives for a hand-edited line whose commas are not quoted.
        QTest::newRow("a list of texts, not data") << QVariant(
            QStringList{uR"({"notes":[{"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D")"_s, uR"("body":"kept")"_s});
    }

    // A legacy list is seeded too, so the test can see that the start carries on after keeping the
    // damaged value aside.
    void unreadableArchiveIsKeptAside() {
        QFETCH(QVariant, damaged);
        Store s;
        s.defaults.setValue(archiveKey, damaged);
        s.defaults.setValue(legacyKey, json({legacyItem("Milk", false, 0)}));
        // Cleared so that writes.first() is the first key written by the start itself. That key
        // must be the kept-aside copy, before the archive key is replaced.
        s.defaults.writes.clear();
        NotesManager& notes = s.start();

        // Kept before anything replaced it, then the start goes on as with no archive: here, from the legacy list.
        QCOMPARE(s.defaults.writes.first(), NotesManager::unreadableArchiveKey);
        QCOMPARE(s.defaults.value(NotesManager::unreadableArchiveKey), damaged);
        QCOMPARE(notes.notes().size(), 1);
        QCOMPARE(notes.notes().first().body, QStringLiteral("\u2610 Milk"));
        s.settle();
        QCOMPARE(storedBodies(s.defaults), QStringList{QStringLiteral("\u2610 Milk")});
    }

    // A recording cut short (a crash, a kill, a power cut) left what it had heard under a key of its own. The start
    // finishes it on its note, formatted as the recorder formats it (smartly for a voice note); with the note gone
    // the words have nowhere to go, and a value that cannot be read is kept aside. The key goes with the start's
    // write of the archive in every case.
    void interruptedRecordingIsFinishedAtStart_data() {
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<bool>("smart");
        QTest::addColumn<bool>("keptAside");
        // Shared noteID, matching the first archive note; the rows differ in kind and transcript.
        const QByteArray note = "\"noteID\":\"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D\"";
        QTest::newRow("voice note") << "{" + note + R"(,"kind":"voiceNote","transcript":"so uh buy milk"})"
                                    << u"so uh buy milk"_s << true << false;
        QTest::newRow("meeting") << "{" + note + R"(,"kind":"meeting","transcript":"You\nso uh hi"})"
                                 << u"You\nso uh hi"_s << false << false;
        // The id names no stored note, so the transcript is dropped without being kept aside and
        // the selection stays put.
        QTest::newRow("note gone")
            << QByteArray(R"({"noteID":"0B8E2F6A-1C3D-4E5F-8A9B-7C6D5E4F3A2B","kind":"meeting","transcript":"hi"})")
            << QString() << false << false;
        // An unknown kind and broken JSON make the value unreadable: it goes under
        // unreadableRecordingKey unchanged and nothing is attached.
        QTest::newRow("unknown kind") << "{" + note + R"(,"kind":"podcast","transcript":"hi"})" << QString() << false
                                      << true;
        QTest::newRow("not JSON") << "{" + note << QString() << false << true;
    }
    void interruptedRecordingIsFinishedAtStart() {
        QFETCH(QByteArray, kept);
        QFETCH(QString, transcript);
        QFETCH(bool, smart);
        QFETCH(bool, keptAside);
        const QString heading = u"Meeting \u2014 1 Jan 2026, 09:00"_s;
        Store s;
        const QString other = u"1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9"_s;
        const QJsonArray archive{QJsonObject{{"id", "5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"},
                                             {"body", heading},
                                             {"createdAt", 10},
                                             {"modifiedAt", 10}},
                                 QJsonObject{{"id", other}, {"body", "other"}, {"createdAt", 5}, {"modifiedAt", 5}}};
        // The stored selection names the other note, so a selection that moves to the first note
        // shows that the attach selected it.
        s.defaults.setValue(
            archiveKey,
            QJsonDocument(QJsonObject{{"notes", archive}, {"selectedID", other}}).toJson(QJsonDocument::Compact));
        s.defaults.setValue(NotesManager::recordingKey, kept);
        NotesManager& notes = s.start();

        const NoteDocument& note = notes.notes().first();
        if (transcript.isEmpty()) {
            QCOMPARE(note.body, heading);
            QVERIFY(!note.rawTranscript);
            QCOMPARE(uuidString(*notes.selectedID()), other);
        } else {
            // Expected text comes from the same formatter with smart set per kind, then trimmed.
            // It becomes the polished version and is appended to the heading after a blank line.
            const QString formatted = formatTranscript(transcript, smart).formatted.trimmed();
            QCOMPARE(note.rawTranscript.value_or(QString()), transcript);
            QCOMPARE(note.polishedTranscript.value_or(QString()), formatted);
            QCOMPARE(note.body, heading + u"\n\n"_s + formatted);
            QCOMPARE(notes.selectedID(), note.id);
        }
        QCOMPARE(s.defaults.value(NotesManager::unreadableRecordingKey), keptAside ? QVariant(kept) : QVariant());
        // The recording key survives the start itself and disappears only with the start's
        // coalesced write, after settle().
        QVERIFY(s.defaults.contains(NotesManager::recordingKey));
        s.settle();
        QVERIFY(!s.defaults.contains(NotesManager::recordingKey));
        QCOMPARE(storedBodies(s.defaults).first(), note.body);
    }

    // One note that cannot be read costs that note alone: the others load in their order, the stored value is kept
    // aside as it stood, and the store says how many it could not read; the readable 199 of 200 all show.
    void unreadableNoteAmongManyCostsThatNoteAlone_data() {
        QTest::addColumn<QJsonValue>("bad");
        QTest::addColumn<int>("at");
        QTest::newRow("body a number") << QJsonValue(QJsonObject{{"id", "5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"},
                                                                 {"body", 7},
                                                                 {"createdAt", 1},
                                                                 {"modifiedAt", 2}})
                                       << 0;
        QTest::newRow("createdAt missing")
            << QJsonValue(QJsonObject{{"id", "5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"}, {"body", "x"}, {"modifiedAt", 2}})
            << 100;
        QTest::newRow("id not a UUID") << QJsonValue(QJsonObject{
                                              {"id", "note-1"}, {"body", "x"}, {"createdAt", 1}, {"modifiedAt", 2}})
                                       << 199;
        QTest::newRow("not an object") << QJsonValue(u"just text"_s) << 57;
    }

    void unreadableNoteAmongManyCostsThatNoteAlone() {
        QFETCH(QJsonValue, bad);
        QFETCH(int, at);
        QJsonArray list;
        // Ids end in n zero-padded to 12 decimal digits. The selection ending in 150 therefore
        // names the note whose body is "note 150".
        for (int n = 0; n < 200; ++n) {
            const QString id = u"00000000-0000-0000-0000-%1"_s.arg(n, 12, 10, QChar(u'0'));
            list.append(QJsonObject{{"id", id}, {"body", u"note %1"_s.arg(n)}, {"createdAt", n}, {"modifiedAt", n}});
        }
        // The bad entry replaces the note at index at, so each row removes a different note: the
        // first, one in the middle, the last, and one elsewhere.
        list[at] = bad;
        const QByteArray raw =
            QJsonDocument(QJsonObject{{"notes", list}, {"selectedID", "00000000-0000-0000-0000-000000000150"}})
                .toJson();
        Store s;
        s.defaults.setValue(archiveKey, raw);
        NotesManager& notes = s.start();

        QCOMPARE(notes.notes().size(), 199);
        QCOMPARE(notes.unreadableNoteCount(), 1);
        QCOMPARE(notes.unreadableArchiveKeptAt(), NotesManager::unreadableArchiveKey);
        // The whole raw value is kept aside byte-for-byte, not just the bad entry, so it can be
        // recovered as it stood.
        QCOMPARE(s.defaults.dataValue(NotesManager::unreadableArchiveKey), raw);
        QStringList expected;
        for (int n = 0; n < 200; ++n) {
            if (n != at)
                expected.append(u"note %1"_s.arg(n));
        }
        QStringList bodies;
        for (const NoteDocument& note : notes.notes())
            bodies.append(note.body);
        QCOMPARE(bodies, expected);
        QCOMPARE(notes.selectedNote()->body, u"note 150"_s);
        s.settle();
        QCOMPARE(storedBodies(s.defaults), expected);
    }

    // A selection that cannot be read costs the selection alone.
    void unreadableSelectionKeepsTheNotes() {
        // The notes are fine and only selectedID is a number. The unreadable count stays 0, yet
        // the raw value is still kept aside and the selection falls back to the first note.
        const QByteArray raw = R"({"notes":[{"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D","body":"kept",)"
                               R"("createdAt":1,"modifiedAt":2}],"selectedID":7})";
        Store s;
        s.defaults.setValue(archiveKey, raw);
        NotesManager& notes = s.start();
        QCOMPARE(notes.notes().size(), 1);
        QCOMPARE(notes.notes().first().body, u"kept"_s);
        QCOMPARE(notes.selectedID(), notes.notes().first().id);
        QCOMPARE(notes.unreadableNoteCount(), 0);
        QCOMPARE(s.defaults.dataValue(NotesManager::unreadableArchiveKey), raw);
    }

    // Three starts meet damaged archives. The first kept value under the bare key is never
    // replaced. Later distinct values go under the key with ".2" and ".3" appended, and a repeat
    // of an already kept value adds no ".4".
    void earlierKeptArchiveIsNeverOverwritten() {
        Store s;
        s.defaults.setValue(NotesManager::unreadableArchiveKey, QByteArray("first damage"));
        s.defaults.setValue(archiveKey, QByteArray("second damage"));
        s.start();
        s.notes.reset();
        s.defaults.setValue(archiveKey, QByteArray("third damage"));
        s.start();
        s.notes.reset();
        // The same damaged value at a later start is not kept twice.
        s.defaults.setValue(archiveKey, QByteArray("third damage"));
        s.start();
        s.settle();

        QCOMPARE(s.defaults.value(NotesManager::unreadableArchiveKey).toByteArray(), QByteArray("first damage"));
        QCOMPARE(s.defaults.value(NotesManager::unreadableArchiveKey + ".2").toByteArray(),
                 QByteArray("second damage"));
        QCOMPARE(s.defaults.value(NotesManager::unreadableArchiveKey + ".3").toByteArray(), QByteArray("third damage"));
        QVERIFY(!s.defaults.contains(NotesManager::unreadableArchiveKey + ".4"));
        // The damaged archives add no notes: at the end one empty note is stored.
        QCOMPARE(storedBodies(s.defaults), QStringList{QString()});
    }

    // The new note goes to index 0, is dated at the clock after the 3 s advance for both dates,
    // and becomes the selection.
    void createNoteGoesFirstAndIsSelected() {
        Store s;
        NotesManager& notes = s.start();
        s.clock.advance(3);
        const QUuid id = notes.createNote("Second");
        QCOMPARE(notes.notes().size(), 2);
        QCOMPARE(notes.notes().first().id, id);
        QCOMPARE(notes.notes().first().body, u"Second"_s);
        QCOMPARE(notes.notes().first().createdAt, s.now());
        QCOMPARE(notes.notes().first().modifiedAt, s.now());
        QCOMPARE(notes.selectedID(), id);
    }

    // The spy starts after createNote has already selected the second note. Selecting an unknown
    // id changes nothing and emits nothing, so the one counted signal comes from selecting the
    // first note.
    void selectGoesOnlyToExistingNotes() {
        Store s;
        NotesManager& notes = s.start();
        const QUuid first = notes.selectedID().value();
        const QUuid second = notes.createNote("b");
        QSignalSpy selection(&notes, &NotesManager::selectedIDChanged);
        notes.select(QUuid::createUuid());
        QCOMPARE(notes.selectedID(), second);
        notes.select(first);
        QCOMPARE(notes.selectedID(), first);
        QCOMPARE(selection.count(), 1);
    }

    void updateBody() {
        Store s;
        NotesManager& notes = s.start();
        // A recording note with both transcripts attached is the case where an edit has the most
        // to drop.
        const QUuid id = notes.createRecordingNote(NoteRecordingKind::voiceNote);
        notes.attachRecordingTranscript(id, "raw words", "Polished words.");
        s.clock.advance(1);
        const NoteDocument recorded = notes.notes().first();
        const int writes = s.defaults.writes.size();

        // The same text, also in another normalisation form, is no change at all.
        notes.updateBody(recorded.body, id);
        notes.updateBody(recorded.body.normalized(QString::NormalizationForm_D), id);
        notes.updateBody("ignored", QUuid::createUuid());
        s.clock.advance(1);
        QCOMPARE(notes.notes().first(), recorded);
        QCOMPARE(s.defaults.writes.size(), writes);
        QVERIFY(!notes.hasPendingSave());

        // A real edit drops both transcripts and the raw-view flag, so no version toggle is
        // offered any more. modifiedAt moves to now and createdAt is kept.
        notes.updateBody(recorded.body + " edited", id);
        const NoteDocument& edited = notes.notes().first();
        QCOMPARE(edited.body, recorded.body + " edited");
        QVERIFY(!edited.rawTranscript && !edited.polishedTranscript && !edited.isShowingRawTranscript);
        QVERIFY(!edited.hasTranscriptVersions());
        QCOMPARE(edited.modifiedAt, s.now());
        QCOMPARE(edited.createdAt, recorded.createdAt);
    }

    void toggleTranscriptVersion() {
        Store s;
        NotesManager& notes = s.start();
        // Worked example. Attaching keeps the first line "  Standup notes" untrimmed as the
        // heading and replaces the rest with a blank line plus the trimmed polished text. Each
        // toggle swaps that part for the trimmed raw text or back, and updates modifiedAt.
        const QUuid id = notes.createNote("  Standup notes\nthe old text");
        notes.attachRecordingTranscript(id, "\n so um we met  ", " We met. \n");
        QCOMPARE(notes.notes().first().body, u"  Standup notes\n\nWe met."_s);

        s.clock.advance(2);
        notes.toggleTranscriptVersion(id);
        QCOMPARE(notes.notes().first().body, u"  Standup notes\n\nso um we met"_s);
        QCOMPARE(notes.notes().first().isShowingRawTranscript, true);
        QCOMPARE(notes.notes().first().modifiedAt, s.now());
        notes.toggleTranscriptVersion(id);
        QCOMPARE(notes.notes().first().body, u"  Standup notes\n\nWe met."_s);
        QCOMPARE(notes.notes().first().isShowingRawTranscript, false);
    }

    // The toggle needs two transcripts that differ after trimming. In both rows it leaves the note
    // exactly as set.
    void toggleNeedsTwoDifferentTranscripts_data() {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<std::optional<QString>>("polished");
        QTest::newRow("one transcript") << std::optional<QString>("we met") << std::optional<QString>();
        QTest::newRow("equal after trimming")
            << std::optional<QString>(" We met.\n") << std::optional<QString>("We met.");
    }

    void toggleNeedsTwoDifferentTranscripts() {
        QFETCH(std::optional<QString>, raw);
        QFETCH(std::optional<QString>, polished);
        Store s;
        NotesManager& notes = s.start();
        NoteDocument note = notes.notes().first();
        note.body = "Heading\n\nWe met.";
        note.rawTranscript = raw;
        note.polishedTranscript = polished;
        // setNote replaces the note at index 0 directly, giving the note transcript fields that
        // the public editing calls cannot set this way.
        notes.setNote(0, note);
        s.clock.advance(1);
        notes.toggleTranscriptVersion(note.id);
        QCOMPARE(notes.notes().first(), note);
        QVERIFY(!notes.hasPendingSave());
    }

    // deleteNote returns the id it selects afterwards, and that is the first note in the list even
    // when the deleted note was not selected. Notes are created newest first: newest, middle,
    // oldest.
    void deleteNote() {
        Store s;
        NotesManager& notes = s.start();
        const QUuid oldest = notes.selectedID().value();
        const QUuid middle = notes.createNote("middle");
        const QUuid newest = notes.createNote("newest");
        notes.select(oldest);

        // Deleting a note that is not selected still moves the selection to the first note.
        QCOMPARE(notes.deleteNote(middle), newest);
        QCOMPARE(notes.selectedID(), newest);
        QCOMPARE(notes.notes().size(), 2);
        // Deleting an id no note has still selects the first note and stores the archive.
        s.settle();
        QVERIFY(!notes.hasPendingSave());
        // Even an unknown id selects the first note and schedules a save, which is why a pending
        // save appears after settle() had cleared it.
        QCOMPARE(notes.deleteNote(QUuid::createUuid()), newest);
        QVERIFY(notes.hasPendingSave());

        notes.deleteNote(newest);
        s.clock.advance(5);
        // Deleting the last note leaves a fresh empty note with a new id, dated at the clock after
        // the 5 s advance, selected and returned.
        const QUuid replacement = notes.deleteNote(oldest);
        QCOMPARE(notes.notes().size(), 1);
        QCOMPARE(notes.notes().first().id, replacement);
        QVERIFY(replacement != oldest);
        QCOMPARE(notes.notes().first().body, QString());
        QCOMPARE(notes.notes().first().createdAt, s.now());
        QCOMPARE(notes.selectedID(), replacement);
    }

    void createRecordingNote_data() {
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("meeting") << NoteRecordingKind::meeting << u"Meeting"_s;
        QTest::newRow("voice note") << NoteRecordingKind::voiceNote << u"Voice Note"_s;
    }

    // The new note's body is a single line: the kind's label, " — " and a date, dated from the
    // fake clock; it is first in the list and selected.
    void createRecordingNote() {
        QFETCH(NoteRecordingKind, kind);
        QFETCH(QString, label);
        Store s;
        NotesManager& notes = s.start();
        const QUuid id = notes.createRecordingNote(kind);
        QCOMPARE(notes.notes().first().id, id);
        QCOMPARE(notes.selectedID(), id);
        const QString body = notes.notes().first().body;
        QVERIFY2(body.startsWith(label + QStringLiteral(" \u2014 ")), qPrintable(body));
        QVERIFY2(body.contains(u"2026"_s), qPrintable(body)); // the fake clock's year, in any locale
        QVERIFY(!body.contains(u'\n'));
    }

    void recordingNoteDateInTheUsersLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("body");
        QTest::newRow("en_US") << u"en_US"_s << u"Meeting \u2014 Mar 3, 2025, 10:15 AM"_s;
        QTest::newRow("de_DE") << u"de_DE"_s << u"Meeting \u2014 3. M\u00E4rz 2025, 10:15"_s;
        // The weekday goes, the literal after it and the day's full stop stay.
        QTest::newRow("da_DK") << u"da_DK"_s << u"Meeting \u2014 den 3. mar. 2025, 10.15"_s;
        QTest::newRow("hu_HU") << u"hu_HU"_s << u"Meeting \u2014 2025. m\u00E1rc. 3., 10:15"_s;
    }

    // The default locale is set only while the note is made and is restored before the comparison,
    // so a failing row cannot leave the locale changed for later tests. The body shows that the
    // seconds, 42, are dropped.
    void recordingNoteDateInTheUsersLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, body);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        MemoryUserDefaults defaults;
        FakeClock clock(QDateTime(QDate(2025, 3, 3), QTime(10, 15, 42)));
        NotesManager notes(defaults, clock);
        notes.createRecordingNote(NoteRecordingKind::meeting);
        QLocale::setDefault(before);
        QCOMPARE(notes.notes().first().body, body);
    }

    // Worked rows. "Meeting\nscribbles" keeps "Meeting" and replaces "scribbles" with the trimmed
    // polished text. A blank polished text leaves the heading alone, yet versions still exist
    // because raw "raw text" differs from it. A blank body gets the heading "Recording".
    void attachRecordingTranscript_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("polished");
        QTest::addColumn<QString>("expectedBody");
        QTest::addColumn<bool>("versions");
        QTest::newRow("heading kept, rest replaced") << "Meeting\nscribbles"
                                                     << "\n Done. "
                                                     << "Meeting\n\nDone." << true;
        QTest::newRow("blank formatted text") << "Meeting"
                                              << " \n\t"
                                              << "Meeting" << true;
        QTest::newRow("blank body") << " \n"
                                    << "Done."
                                    << "Recording\n\nDone." << true;
    }

    void attachRecordingTranscript() {
        QFETCH(QString, body);
        QFETCH(QString, polished);
        QFETCH(QString, expectedBody);
        QFETCH(bool, versions);
        Store s;
        NotesManager& notes = s.start();
        const QUuid id = notes.createNote(body);
        // A second note is created so the target sits at index 1 and is not selected. The attach
        // then selects it without moving it to the front.
        notes.createNote("another");
        s.clock.advance(4);
        notes.attachRecordingTranscript(id, "  raw text\n", polished);
        const NoteDocument& note = notes.notes().at(1);
        QCOMPARE(note.body, expectedBody);
        QCOMPARE(note.rawTranscript, u"raw text"_s);
        QCOMPARE(note.polishedTranscript, polished.trimmed());
        QCOMPARE(note.isShowingRawTranscript, false);
        QCOMPARE(note.hasTranscriptVersions(), versions);
        QCOMPARE(note.modifiedAt, s.now());
        QCOMPARE(notes.selectedID(), id);
    }

    // Attaching to a deleted note's id changes no note, selection or pending save, so a recording
    // that ends after its note is gone is dropped.
    void attachAfterDeletionChangesNothing() {
        Store s;
        NotesManager& notes = s.start();
        const QUuid id = notes.createRecordingNote(NoteRecordingKind::meeting);
        notes.deleteNote(id);
        s.clock.advance(1);
        const QList<NoteDocument> before = notes.notes();
        const auto selected = notes.selectedID();
        notes.attachRecordingTranscript(id, "raw", "polished");
        QCOMPARE(notes.notes(), before);
        QCOMPARE(notes.selectedID(), selected);
        QVERIFY(!notes.hasPendingSave());
    }

    // The note's own key is counted, not the archive, since notes are written one per key.
    void changesAreWrittenInThePausesOfTyping() {
        Store s;
        NotesManager& notes = s.start();
        const QUuid id = notes.selectedID().value();
        const QString noteKey = u"stowly.notes.v3.note."_s + uuidString(id);
        const int writes = s.defaults.writes.count(noteKey);
        const int syncs = s.defaults.syncs;

        // Three keys 0.1 s apart, then a pause: one write, saveDelay after the last key.
        for (const char* text : {"h", "he", "hey"}) {
            notes.updateBody(text, id);
            s.clock.advance(0.1);
        }
        s.clock.advance(NotesManager::saveDelay - 0.2);
        QCOMPARE(s.defaults.writes.count(noteKey), writes);
        s.clock.advance(0.1);
        QCOMPARE(s.defaults.writes.count(noteKey), writes + 1);
        // Stored at once, without the keys waiting for the disk.
        QCOMPARE(s.defaults.syncs, syncs);
        QCOMPARE(storedBodies(s.defaults), QStringList{u"hey"_s});
        QVERIFY(!notes.hasPendingSave());

        // Steady typing without a pause: a key is never more than maxSaveDelay away from the disk.
        QStringList typed;
        // Fifty keys 0.1 s apart without a pause. The stored body may trail the typed one by at
        // most maxSaveDelay / 0.1 keys, and the forced writes number int(5 s / maxSaveDelay). With
        // a maxSaveDelay of 2 s, that would be 20 keys and 2 writes.
        const int stepsBehind = int(std::lround(NotesManager::maxSaveDelay / 0.1));
        for (int step = 0; step < 50; ++step) {
            typed.append(u"hey"_s + QString(step + 1, u'!'));
            notes.updateBody(typed.last(), id);
            s.clock.advance(0.1);
            const qsizetype onDisk = typed.indexOf(storedBodies(s.defaults).first());
            QVERIFY2(onDisk >= step + 1 - stepsBehind, qPrintable(QString::number(step)));
        }
        QCOMPARE(s.defaults.writes.count(noteKey), writes + 1 + int(50 * 0.1 / NotesManager::maxSaveDelay));
        s.clock.advance(NotesManager::saveDelay);
        QCOMPARE(storedBodies(s.defaults), QStringList{typed.last()});
        QCOMPARE(stored(s.defaults).value("selectedID").toString(), uuidString(id));
        QVERIFY(!notes.hasPendingSave());
        // Once nothing is pending, the clock holds no scheduled work.
        QCOMPARE(s.clock.pendingCount(), 0);
    }

    // A long note's value is made on a worker, and the timed write waits for it: a value made before the latest
    // keys is written all the same and the latest follows; one made before a write that carried newer text is never
    // written over it, and the store going away writes the latest at once.
    void aLongNoteIsEncodedAsideAndNeverWrittenBackwards() {
        Store s;
        NotesManager& notes = s.start();
        s.settle();
        const QUuid id = notes.selectedID().value();
        const QString noteKey = u"stowly.notes.v3.note."_s + uuidString(id);
        // 200,000 characters, long enough that the note's value is encoded on a worker thread
        // rather than on the clock's call.
        const QString text = u"long line "_s.repeated(20000);
        const int writes = s.defaults.writes.count(noteKey);

        notes.updateBody(text + u'1', id);
        s.settle();
        // The delay has passed, but the value is still being made aside, so nothing is written
        // yet.
        QCOMPARE(s.defaults.writes.count(noteKey), writes);
        notes.updateBody(text + u"12"_s, id);
        // QTRY_COMPARE processes events until the worker's value for "1" arrives and is written,
        // although "12" was typed meanwhile. The newer text then stays pending.
        QTRY_COMPARE(storedBodies(s.defaults), QStringList{text + u'1'});
        QVERIFY(notes.hasPendingSave());
        s.settle();
        QTRY_COMPARE(storedBodies(s.defaults), QStringList{text + u"12"_s});
        QVERIFY(!notes.hasPendingSave());

        notes.updateBody(text + u'A', id);
        s.settle();
        notes.updateBody(text + u'B', id);
        // save() writes "B" at once. The worker's older value for "A", when it finishes, must not
        // overwrite it, so the write count stays the same after the pool drains.
        notes.save();
        QCOMPARE(storedBodies(s.defaults), QStringList{text + u'B'});
        const int written = s.defaults.writes.count(noteKey);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(s.defaults.writes.count(noteKey), written);
        QCOMPARE(storedBodies(s.defaults), QStringList{text + u'B'});

        notes.updateBody(text + u'C', id);
        s.settle();
        // Destroying the manager writes "C" at once, while its encoding on the worker is still in
        // flight. Draining the pool afterwards changes nothing.
        s.notes.reset();
        QCOMPARE(storedBodies(s.defaults), QStringList{text + u'C'});
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(storedBodies(s.defaults), QStringList{text + u'C'});
    }

    // Ten thousand notes, taken over from a single archive: from then on the write after a key typed in one of them
    // carries that note alone and does not wait for the disk; a new note adds its own value with the order and the
    // selection; a deleted one takes its value with it. The next start reads the same notes.
    void writeCarriesOnlyWhatChanged() {
        QJsonArray list;
        for (int n = 0; n < 10000; ++n) {
            const QString id = u"00000000-0000-0000-0000-%1"_s.arg(n, 12, 10, QChar(u'0'));
            list.append(QJsonObject{{"id", id}, {"body", u"note %1"_s.arg(n)}, {"createdAt", n}, {"modifiedAt", n}});
        }
        Store s;
        s.defaults.setValue(archiveKey, QJsonDocument(QJsonObject{{"notes", list}}).toJson(QJsonDocument::Compact));
        NotesManager& notes = s.start();
        s.settle();
        // The start's write takes over the single archive: the archive key is gone and the stored
        // notes read back equal to the seeded list.
        QVERIFY(!s.defaults.contains(archiveKey));
        QCOMPARE(stored(s.defaults).value("notes").toArray(), list);

        const auto keyOf = [](const QUuid& id) { return u"stowly.notes.v3.note."_s + uuidString(id); };
        const int syncs = s.defaults.syncs;
        const QUuid edited = notes.notes().at(5000).id;
        s.defaults.writes.clear();
        notes.updateBody(u"note 5000 edited"_s, edited);
        s.settle();
        // An edit writes only the edited note's key and calls no sync, so the write does not grow
        // with the 10,000 notes or wait for the disk.
        QCOMPARE(s.defaults.writes, QStringList{keyOf(edited)});
        QCOMPARE(s.defaults.syncs, syncs);

        s.defaults.writes.clear();
        const QUuid made = notes.createNote(u"new"_s);
        s.settle();
        // Sorted because the three keys written for a new note, the note itself, "order" and
        // "selectedID", may come in any order.
        s.defaults.writes.sort();
        const QStringList createdWrites{u"stowly.notes.v3.note."_s + uuidString(made), u"stowly.notes.v3.order"_s,
                                        u"stowly.notes.v3.selectedID"_s};
        QCOMPARE(s.defaults.writes, createdWrites);

        notes.deleteNote(made);
        s.settle();
        // Deleting removes the note's own key, still without a sync, and leaves the 10,000
        // taken-over notes stored.
        QVERIFY(!s.defaults.contains(keyOf(made)));
        QCOMPARE(s.defaults.syncs, syncs);
        QCOMPARE(stored(s.defaults).value("notes").toArray().size(), 10000);
        Store again;
        copyStoredValues(s.defaults, again.defaults);
        QCOMPARE(again.start().notes(), notes.notes());
        QCOMPARE(again.notes->selectedID(), notes.selectedID());
    }

    // An earlier version that ran on the store after its notes were kept one by one left an archive beside them; a
    // hand-edited archive may give two notes one id. Nothing of either is lost: the archive's notes first (a note in
    // both as it was changed last), then the others; a second note with an id already taken gets one of its own.
    void archiveBesideNoteValuesLosesNothing() {
        // Worked case. The order lists A and B, stored with modifiedAt 5 and 9. The archive holds
        // C (7), B (3) and a second C (8), with C selected. Loading gives C, then B from its own
        // key (9 beats 3), the second C under a new id, then A from the order. The selection stays
        // on the first C.
        const auto note = [](const char* id, const char* body, double modified) {
            return QJsonObject{{"id", id}, {"body", body}, {"createdAt", 1}, {"modifiedAt", modified}};
        };
        Store s;
        s.defaults.setValue(
            u"stowly.notes.v3.order"_s,
            QByteArray(R"(["00000000-0000-0000-0000-00000000000A","00000000-0000-0000-0000-00000000000B"])"));
        s.defaults.setValue(u"stowly.notes.v3.note.00000000-0000-0000-0000-00000000000A"_s,
                            QJsonDocument(note("00000000-0000-0000-0000-00000000000A", "kept A", 5)).toJson());
        s.defaults.setValue(
            u"stowly.notes.v3.note.00000000-0000-0000-0000-00000000000B"_s,
            QJsonDocument(note("00000000-0000-0000-0000-00000000000B", "B, changed later", 9)).toJson());
        const QJsonArray archive{note("00000000-0000-0000-0000-00000000000C", "made by the earlier version", 7),
                                 note("00000000-0000-0000-0000-00000000000B", "B as it was", 3),
                                 note("00000000-0000-0000-0000-00000000000C", "a second C", 8)};
        s.defaults.setValue(
            archiveKey,
            QJsonDocument(QJsonObject{{"notes", archive}, {"selectedID", "00000000-0000-0000-0000-00000000000C"}})
                .toJson());
        NotesManager& notes = s.start();

        QStringList bodies;
        for (const NoteDocument& n : notes.notes())
            bodies.append(n.body);
        QCOMPARE(bodies,
                 (QStringList{u"made by the earlier version"_s, u"B, changed later"_s, u"a second C"_s, u"kept A"_s}));
        QCOMPARE(notes.notes().at(0).id, QUuid::fromString(u"00000000-0000-0000-0000-00000000000C"_s));
        QVERIFY(notes.notes().at(2).id != notes.notes().at(0).id);
        QCOMPARE(notes.selectedID(), notes.notes().at(0).id);
        s.settle();
        // After the write, the archive is gone and everything lives under per-note keys. A fresh
        // start on a copy reads the same notes.
        QVERIFY(!s.defaults.contains(archiveKey));
        Store again;
        copyStoredValues(s.defaults, again.defaults);
        QCOMPARE(again.start().notes(), notes.notes());
    }

    // A note value that cannot be read costs that note alone: kept aside as it was, counted, and taken out of the
    // notes' values; an order that cannot be read costs only the order, the notes then following their dates.
    void damagedNoteValuesCostThemAlone_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<int>("unreadable");
        QTest::newRow("a note not JSON") << u"stowly.notes.v3.note.00000000-0000-0000-0000-00000000000B"_s
                                         << QByteArray("{\"id\":") << QStringList{u"a"_s, u"c"_s} << 1;
        QTest::newRow("a note without its body")
            << u"stowly.notes.v3.note.00000000-0000-0000-0000-00000000000B"_s
            << QByteArray(R"({"id":"00000000-0000-0000-0000-00000000000B","createdAt":2,"modifiedAt":2})")
            << QStringList{u"a"_s, u"c"_s} << 1;
        // A damaged order costs no note and counts none, though its value is still kept aside. The
        // notes follow their dates, newest first: c (3), b (2), a (1).
        QTest::newRow("the order not JSON")
            << u"stowly.notes.v3.order"_s << QByteArray("[\"0000") << QStringList{u"c"_s, u"b"_s, u"a"_s} << 0;
    }
    void damagedNoteValuesCostThemAlone() {
        QFETCH(QString, key);
        QFETCH(QByteArray, damaged);
        QFETCH(QStringList, bodies);
        QFETCH(int, unreadable);
        Store s;
        QByteArray order = "[";
        int n = 0;
        for (const char* body : {"a", "b", "c"}) {
            // The id's last character is computed from n before ++n runs, giving ids A, B and C
            // with dates 1, 2 and 3.
            const QString id = u"00000000-0000-0000-0000-00000000000%1"_s.arg(QChar(u'A' + n));
            s.defaults.setValue(
                u"stowly.notes.v3.note."_s + id,
                QJsonDocument(QJsonObject{{"id", id}, {"body", body}, {"createdAt", ++n}, {"modifiedAt", n}}).toJson());
            order += (n > 1 ? ",\"" : "\"") + id.toLatin1() + "\"";
        }
        s.defaults.setValue(u"stowly.notes.v3.order"_s, order + "]");
        s.defaults.setValue(key, damaged);
        NotesManager& notes = s.start();

        QStringList loaded;
        for (const NoteDocument& note : notes.notes())
            loaded.append(note.body);
        QCOMPARE(loaded, bodies);
        QCOMPARE(notes.unreadableNoteCount(), unreadable);
        QCOMPARE(s.defaults.dataValue(NotesManager::unreadableArchiveKey), damaged);
        s.settle();
        QStringList storedAfter;
        for (const QJsonValue& note : stored(s.defaults).value("notes").toArray())
            storedAfter.append(note.toObject().value("body").toString());
        QCOMPARE(storedAfter, bodies);
        // Skipped for the order row, where the key is written again with the new order rather than
        // removed.
        if (key != u"stowly.notes.v3.order"_s)
            QVERIFY(!s.defaults.contains(key));
    }

    // The first advance lets the start's own write run. After typing, the wall clock is set back
    // an hour, yet advancing the scheduled clock by maxSaveDelay still writes. The write is timed
    // by the clock's scheduled work, not by differences of now().
    void wallClockSetBackDoesNotHoldBackTheWrite() {
        MemoryUserDefaults defaults;
        SteppedClock clock;
        NotesManager notes(defaults, clock);
        clock.fake.advance(NotesManager::saveDelay);
        notes.updateBody(u"typed"_s, notes.selectedID().value());
        clock.offset = -3600;
        clock.fake.advance(NotesManager::maxSaveDelay);
        QVERIFY(!notes.hasPendingSave());
        QCOMPARE(storedBodies(defaults), QStringList{u"typed"_s});
    }

    // Destroying the manager with a pending change writes it at once, without waiting for the
    // delay.
    void pendingChangeIsWrittenWhenTheStoreGoes() {
        Store s;
        NotesManager& notes = s.start();
        notes.createNote("last words");
        QVERIFY(notes.hasPendingSave());
        s.notes.reset();
        QCOMPARE(storedBodies(s.defaults).first(), u"last words"_s);
    }

    void listModelFollowsTheStore() {
        Store s;
        NotesManager& notes = s.start();
        NotesListModel* model = notes.model();
        // The tester checks the model's consistency on every change and reports breaches through
        // QtTest.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        // The model's title strips the "- [ ] " checkbox prefix from the first line, and the
        // preview is the next line. New notes are inserted at row 0.
        const QUuid a = notes.createNote("- [ ] Alpha\nsecond line");
        notes.createNote("Beta");
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(model->rowCount(), 3);
        const QModelIndex alpha = model->index(1);
        QCOMPARE(alpha.data(NotesListModel::IdRole).toString(), uuidString(a));
        QCOMPARE(alpha.data(NotesListModel::TitleRole).toString(), u"Alpha"_s);
        QCOMPARE(alpha.data(NotesListModel::PreviewRole).toString(), u"second line"_s);

        // An edit emits exactly one dataChanged, for that note's row.
        notes.updateBody("Alpha edited", a);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(model->index(1).data(NotesListModel::TitleRole).toString(), u"Alpha edited"_s);

        notes.deleteNote(a);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        // Deleting the remaining two notes leaves the fresh empty note made in their place, which
        // the model titles "New Note".
        notes.deleteNote(notes.notes().at(0).id);
        notes.deleteNote(notes.notes().at(0).id);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0).data(NotesListModel::TitleRole).toString(), u"New Note"_s);
    }
};

// Gives a QCoreApplication without a GUI, which QTRY_COMPARE and processEvents need to deliver the
// worker's results. The moc include is required for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_NotesManager)
#include "tst_NotesManager.moc"
