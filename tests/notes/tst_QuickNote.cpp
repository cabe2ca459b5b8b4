// Characters typed into the panel while no text field has the focus, through the panel state into the notes store.
#include "base/PanelState.h"
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "MemoryUserDefaults.h"
#include "StoredNotes.h"
#include "base/RecordCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Members are built in declaration order, so the store gets the defaults and clock, and the panel
// state gets the clock and the store, only after those exist.
struct Panel {
    MemoryUserDefaults defaults;
    FakeClock clock;
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};

    // Finds a note through its index in the store's list; the tests call it only with ids they
    // know are still there.
    const NoteDocument& note(const QUuid& id) const { return notes.notes().at(notes.indexOf(id)); }
};

} // namespace

class tst_QuickNote : public QObject {
    Q_OBJECT
private slots:
    // Three keys 0.3 s apart all land in one quick note, even though another note is selected
    // between them; the store's one starting note makes two in all, with the quick note first.
    void typedKeysMakeOneSelectedNote() {
        Panel p;
        const QUuid existing = p.notes.notes().first().id;
        // Only the first key starts a pending note, so the signal fires once for all three keys.
        QSignalSpy pendingChanged(&p.state, &PanelState::pendingQuickNoteIDChanged);

        const QUuid id = p.state.quickNote(u"h"_s);
        // Taken right after the first key: createdAt must stay at this time while modifiedAt
        // follows the last key, 0.6 s later.
        const double created = referenceSeconds(p.clock.now());
        p.notes.select(existing);
        p.clock.advance(0.3);
        QCOMPARE(p.state.quickNote(u"e"_s), id);
        p.clock.advance(0.3);
        QCOMPARE(p.state.quickNote(u"y"_s), id);

        QCOMPARE(p.notes.notes().size(), 2);
        QCOMPARE(p.notes.notes().first().id, id);
        QCOMPARE(p.note(id).body, QStringLiteral("\u2022 hey"));
        QCOMPARE(p.notes.selectedID(), id);
        QCOMPARE(p.state.pendingQuickNoteID(), id);
        QCOMPARE(pendingChanged.count(), 1);
        QCOMPARE(p.note(id).createdAt, created);
        QCOMPARE(p.note(id).modifiedAt, referenceSeconds(p.clock.now()));

        // Stored by the notes store itself, without anyone calling save.
        p.clock.advance(2);
        // Two seconds on the fake clock let the store's delayed save run; the archive is read back
        // from the defaults it wrote to.
        const QJsonObject archive = storedNotesArchive(p.defaults);
        QCOMPARE(archive.value("notes").toArray().first().toObject().value("body").toString(),
                 QStringLiteral("\u2022 hey"));
        QCOMPARE(archive.value("selectedID").toString(), uuidString(id));
    }

    void charactersAreAppendedExactly_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("space") << u" "_s;
        QTest::newRow("punctuation") << u"?"_s;
        // Two code points at once, the second outside the basic plane and so two UTF-16 units in
        // the QString.
        QTest::newRow("several characters at once") << QStringLiteral("\u00E9\U0001F600");
    }

    void charactersAreAppendedExactly() {
        QFETCH(QString, typed);
        Panel p;
        const QUuid id = p.state.quickNote(u"a"_s);
        // The typed text is appended as it is, with no separator, trimming or prefix after the
        // first key.
        p.state.quickNote(typed);
        QCOMPARE(p.note(id).body, QStringLiteral("\u2022 a") + typed);
    }

    void deletedPendingNoteStartsANewOne() {
        Panel p;
        const QUuid first = p.state.quickNote(u"a"_s);
        // With its pending note deleted, the next key cannot append and must start a note with a
        // new id, pending and selected.
        p.notes.deleteNote(first);

        const QUuid second = p.state.quickNote(u"b"_s);
        QVERIFY(second != first);
        QCOMPARE(p.note(second).body, QStringLiteral("\u2022 b"));
        QCOMPARE(p.state.pendingQuickNoteID(), second);
        QCOMPARE(p.notes.selectedID(), second);
        QCOMPARE(p.notes.indexOf(first), -1);
    }

    void clearPendingQuickNote() {
        Panel p;
        const QUuid id = p.state.quickNote(u"a"_s);
        QSignalSpy pendingChanged(&p.state, &PanelState::pendingQuickNoteIDChanged);

        // A random id matches nothing pending, so nothing changes, no signal is sent and the next
        // key still appends.
        p.state.clearPendingQuickNote(QUuid::createUuid());
        QCOMPARE(p.state.pendingQuickNoteID(), id);
        QCOMPARE(pendingChanged.count(), 0);
        QCOMPARE(p.state.quickNote(u"b"_s), id);
        QCOMPARE(p.note(id).body, QStringLiteral("\u2022 ab"));

        p.state.clearPendingQuickNote(id);
        QCOMPARE(p.state.pendingQuickNoteID(), std::nullopt);
        QCOMPARE(pendingChanged.count(), 1);
        // After the matching id clears it, a key starts a fresh note and leaves the old note's
        // body as it was.
        const QUuid next = p.state.quickNote(u"c"_s);
        QVERIFY(next != id);
        QCOMPARE(p.note(next).body, QStringLiteral("\u2022 c"));
        QCOMPARE(p.note(id).body, QStringLiteral("\u2022 ab"));
    }

    void appendToQuickNoteWithUnknownIdChangesNothing() {
        Panel p;
        // Moving the clock by saveDelay lets any save the setup scheduled run, so hasPendingSave
        // below reflects the append alone.
        p.clock.advance(NotesManager::saveDelay);
        const QList<NoteDocument> before = p.notes.notes();
        const auto selected = p.notes.selectedID();
        p.state.appendToQuickNote(u"x"_s, QUuid::createUuid());
        QCOMPARE(p.notes.notes(), before);
        QCOMPARE(p.notes.selectedID(), selected);
        QVERIFY(!p.notes.hasPendingSave());
    }
};

QTEST_GUILESS_MAIN(tst_QuickNote)
#include "tst_QuickNote.moc"
