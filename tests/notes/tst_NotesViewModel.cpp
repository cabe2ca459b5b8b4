// The Note tab's decisions over a real notes store on fakes: what the list shows, which note is selected and when the
// editor is asked to take the focus, what the pane header and the recording controls show.
#include "notes/NotesViewModel.h"

#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "base/RecordCoding.h"
#include "notes/NotesManager.h"

#include "NotesWorld.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Status = NoteRecorder::Status;
using VM = NotesViewModel;

namespace {

// Fixture over NotesWorld that wires one view model to the world's notes store, panel state and
// notification centre, and to the fake recorder unless told not to. Each test builds its own, so
// no state carries between tests.
struct Tab : NotesWorld {
    NotesViewModel vm;
    // Declared after vm so that vm is built first, since members are built in declaration order.
    // The spy counts every focusRequestChanged, and the tests compare that count to the focus
    // requests their own steps should raise.
    QSignalSpy focusRequests{&vm, &NotesViewModel::focusRequestChanged};

    explicit Tab(bool withRecorder = true) {
        vm.setManager(&notes);
        vm.setPanelState(&state);
        vm.setNotificationCenter(&center);
        if (withRecorder)
            vm.setRecorder(&recorder);
        // Wiring the view model may already raise focus requests. Clearing here means each count a
        // test checks comes only from what the test itself does.
        focusRequests.clear();
    }
    // Makes notes with these bodies; the list then holds them newest first, ahead of the start's empty note.
    QList<QUuid> make(const QStringList& bodies) {
        // Ids come back in creation order, the reverse of the list order: make({a, b}) returns {a,
        // b} while the list shows b, a and then the start's note.
        QList<QUuid> ids;
        for (const QString& body : bodies)
            ids.append(notes.createNote(body));
        return ids;
    }
    // Reads the view model's filtered list in display order, so each comparison checks order as
    // well as membership.
    QList<QUuid> filteredIDs() const {
        QList<QUuid> ids;
        for (const NoteDocument& note : vm.filteredNotes())
            ids.append(note.id);
        return ids;
    }
    // The store's first note, which the tests use for what the top of the whole list holds after a
    // create, delete or restore.
    QUuid first() const { return notes.notes().first().id; }
};

} // namespace

class tst_NotesViewModel : public QObject {
    Q_OBJECT
private slots:
    // The made notes are 0 "Groceries…", 1 "Meeting…", 2 "eggs benedict" and 3 "Voice Note". Since
    // the list is newest first, expected indexes run from high to low.
    void filteredNotes_data() {
        QTest::addColumn<QString>("search");
        // Indexes into the made notes, in the list's order; -1 stands for every note.
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("empty") << u""_s << QList<int>{-1};
        QTest::newRow("blanks and line breaks") << u"  \n\t "_s << QList<int>{-1};
        // Blanks and line breaks around the search are trimmed, so this row matches exactly what
        // "eggs" would: note 2 and then note 0.
        QTest::newRow("word with blanks around it") << u"  eggs \n"_s << QList<int>{2, 0};
        QTest::newRow("any mix of case") << u"EgGs"_s << QList<int>{2, 0};
        QTest::newRow("the title line is body") << u"meeting"_s << QList<int>{1};
        // Matching tells accented from plain letters, so "cafe" does not find "café".
        QTest::newRow("accents count") << u"cafe"_s << QList<int>{};
        // Case folding still reaches accented letters: "CAFÉ" finds the lowercase "café" in note
        // 1.
        QTest::newRow("accented") << u"CAF\u00C9"_s << QList<int>{1};
        // Note 3 holds a raw transcript with "secret" and a polished one with "polished". Together
        // these two rows show that search goes by the body text, which here takes in the polished
        // words but not the raw ones.
        QTest::newRow("transcript the body does not show") << u"secret"_s << QList<int>{};
        QTest::newRow("transcript the body shows") << u"polished"_s << QList<int>{3};
        QTest::newRow("nothing matches") << u"zebra"_s << QList<int>{};
    }

    void filteredNotes() {
        QFETCH(QString, search);
        QFETCH(QList<int>, expected);
        Tab t;
        const QList<QUuid> made =
            t.make({u"Groceries\nmilk and EGGS"_s, u"Meeting notes\ncaf\u00E9"_s, u"eggs benedict"_s, u"Voice Note"_s});
        // Gives note 3 a raw and a polished transcript that differ, which the two transcript rows
        // depend on.
        t.notes.attachRecordingTranscript(made[3], u"raw secret words"_s, u"polished words"_s);

        t.vm.setSearchText(search);
        QList<QUuid> ids;
        // The -1 marker expands to every note of the store in its own order, the start's empty
        // note included.
        if (expected == QList<int>{-1}) {
            for (const NoteDocument& note : t.notes.notes())
                ids.append(note.id);
        } else {
            for (int i : expected)
                ids.append(made[i]);
        }
        QCOMPARE(t.filteredIDs(), ids);
        QCOMPARE(t.vm.filteredNotesEmpty(), ids.isEmpty());
        // Filtering never touches the store or the selection.
        QCOMPARE(t.notes.notes().size(), 5);
        // The last created note, made[3], is still selected, so creating a note selected it and a
        // search that hides it does not change that.
        QCOMPARE(t.notes.selectedID(), made[3]);
    }

    // The list follows edits and searches row by row; a reset would rebuild every row of a long list.
    void listChangesRowByRow() {
        Tab t;
        const QList<QUuid> made = t.make({u"alpha one"_s, u"beta"_s, u"alpha two"_s});
        QAbstractItemModel* model = t.vm.filteredNotesModel();
        // The tester checks the model's internal consistency on every signal it emits, and reports
        // any break as a QtTest failure. So each row-level change below must be well formed.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy emptyChanged(&t.vm, &NotesViewModel::filteredNotesEmptyChanged);

        t.vm.setSearchText(u"alpha"_s);
        // "alpha" matches made[0] and made[2], listed newest first.
        QCOMPARE(t.filteredIDs(), (QList<QUuid>{made[2], made[0]}));
        // An edit that stops matching leaves the list; one that starts matching joins it at its place.
        t.notes.updateBody(u"gamma"_s, made[2]);
        t.notes.updateBody(u"beta, alpha"_s, made[1]);
        // made[2] left because it no longer matches, and made[1] joined. The filtered list now
        // holds made[1] at row 0 and made[0] at row 1.
        QCOMPARE(t.filteredIDs(), (QList<QUuid>{made[1], made[0]}));
        // An edit of a listed note changes its row.
        changed.clear();
        t.notes.updateBody(u"alpha one!"_s, made[0]);
        // Exactly one dataChanged for one edit of a listed note, with no remove and insert in its
        // place.
        QCOMPARE(changed.count(), 1);
        // Row 1, because made[0] sits second in the filtered list {made[1], made[0]}.
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);

        t.vm.setSearchText(u"zebra"_s);
        QVERIFY(t.vm.filteredNotesEmpty());
        // The empty flag is signalled only when it flips: once here on becoming empty, and once
        // more below on becoming non-empty.
        QCOMPARE(emptyChanged.count(), 1);
        t.vm.setSearchText(QString());
        // Four rows: the three made notes plus the start's empty note.
        QCOMPARE(t.filteredIDs().size(), 4);
        QCOMPARE(emptyChanged.count(), 2);
        // Across every edit and search above, no step fell back to a full model reset.
        QCOMPARE(resets.count(), 0);
    }

    void restoreSelection_data() {
        QTest::addColumn<QString>("pending");  // none, live, deleted
        QTest::addColumn<QString>("selected"); // none, second
        QTest::addColumn<QString>("expected"); // first, second, pending
        // A pending quick note that still exists outranks a selection the user already has.
        QTest::newRow("pending quick note wins") << u"live"_s << u"second"_s << u"pending"_s;
        QTest::newRow("deleted pending note is passed over") << u"deleted"_s << u"second"_s << u"second"_s;
        QTest::newRow("selection is kept") << u"none"_s << u"second"_s << u"second"_s;
        QTest::newRow("no selection takes the first note") << u"none"_s << u"none"_s << u"first"_s;
    }

    void restoreSelection() {
        QFETCH(QString, pending);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        Tab t;
        // The list now reads "newer", "older", then the start's note, so "second" below is the
        // "older" note.
        t.make({u"older"_s, u"newer"_s});
        const QUuid second = t.notes.notes().at(1).id;
        QUuid quick;
        if (pending != u"none"_s) {
            // The panel state makes a quick note and records it as pending. The tests use the
            // returned id as that note's id.
            quick = t.state.quickNote(u"q"_s);
            if (pending == u"deleted"_s)
                t.notes.deleteNote(quick);
        }
        t.notes.setSelectedID(selected == u"second"_s ? std::optional(second) : std::nullopt);
        // The current focus request is taken before the call. Every row then requires it to
        // change, so restoreSelection asks for focus in every case, even when the selection stays
        // the same.
        const QString focusBefore = t.vm.focusRequest();

        t.vm.restoreSelection();
        // Maps the row's expected name to an id: the quick note, the "older" note, or the store's
        // first note.
        const QUuid want = expected == u"pending"_s ? quick : expected == u"second"_s ? second : t.first();
        QCOMPARE(t.notes.selectedID(), want);
        QVERIFY(t.vm.focusRequest() != focusBefore);
        // Only editing the note forgets the pending quick note.
        QCOMPARE(t.state.pendingQuickNoteID().has_value(), pending != u"none"_s);
    }

    // Posting switchToNotes must run the same restore. The pending quick note wins over the
    // explicit selection of the last note, and exactly one focus request follows.
    void switchToNotesRestoresTheSelection() {
        Tab t;
        t.make({u"a"_s, u"b"_s});
        const QUuid quick = t.state.quickNote(u"x"_s);
        t.notes.select(t.notes.notes().last().id);
        t.center.post(Notifications::switchToNotes);
        QCOMPARE(t.notes.selectedID(), quick);
        QCOMPARE(t.focusRequests.count(), 1);
    }

    void selectNotifiedNote_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("object"); // known, unknown, string, none, number
        QTest::addColumn<bool>("selects");
        QTest::addColumn<bool>("focuses");
        // The same five cases run for both the start and the completion of a recording. Both
        // notifications are handled the same way.
        for (const QString& name : {Notifications::noteRecordingDidStart, Notifications::noteRecordingDidComplete}) {
            // Prefixing the notification name keeps row names unique across the two passes of the
            // loop.
            const QByteArray tag = name.toLatin1() + ": ";
            QTest::newRow(tag + "known id") << name << u"known"_s << true << true;
            // An id that no note has leaves the selection alone but still asks the editor for
            // focus.
            QTest::newRow(tag + "unknown id still focuses") << name << u"unknown"_s << false << true;
            // Only a QUuid held in the object counts. The same id as text is ignored completely,
            // with no selection and no focus.
            QTest::newRow(tag + "id as text is no id") << name << u"string"_s << false << false;
            QTest::newRow(tag + "no object") << name << u"none"_s << false << false;
            QTest::newRow(tag + "other object") << name << u"number"_s << false << false;
        }
    }

    void selectNotifiedNote() {
        QFETCH(QString, name);
        QFETCH(QString, object);
        QFETCH(bool, selects);
        QFETCH(bool, focuses);
        Tab t;
        // target is the "recorded" note. The newer "other" note is the one selected before the
        // post.
        const QUuid target = t.make({u"recorded"_s, u"other"_s}).first();
        // Dereferenced without a check, because creating the notes always leaves one selected.
        const QUuid before = *t.notes.selectedID();
        // Left as an invalid QVariant for the "none" row. Each other row fills it below.
        QVariant value;
        if (object == u"known"_s)
            value = QVariant::fromValue(target);
        else if (object == u"unknown"_s)
            value = QVariant::fromValue(QUuid::createUuid());
        else if (object == u"string"_s)
            value = uuidString(target);
        else if (object == u"number"_s)
            value = 7;

        t.center.post(name, value);
        QCOMPARE(t.notes.selectedID(), selects ? target : before);
        QCOMPARE(t.focusRequests.count(), focuses ? 1 : 0);
    }

    // Builds a store and a centre outside Tab so the view model can be destroyed while both live
    // on. After that, a recording notification must no longer reach the store.
    void notificationsStopWithTheTab() {
        MemoryUserDefaults defaults;
        FakeClock clock;
        NotesManager notes(defaults, clock);
        NotificationCenter center;
        // The store starts with one note, and that note is the target of the later post.
        const QUuid first = notes.notes().first().id;
        // Creating this note selects it, so the selection is "other" before the post.
        const QUuid other = notes.createNote(u"other"_s);
        {
            NotesViewModel vm;
            vm.setManager(&notes);
            vm.setNotificationCenter(&center);
        }
        // If the destroyed view model were still listening, this post would select first.
        center.post(Notifications::noteRecordingDidStart, QVariant::fromValue(first));
        QCOMPARE(notes.selectedID(), other);
    }

    // Handed another centre, the tab listens there only.
    void notificationsFollowTheCentreGiven() {
        Tab t;
        const QUuid target = t.make({u"recorded"_s, u"other"_s}).first();
        const QUuid before = *t.notes.selectedID();
        NotificationCenter other;
        t.vm.setNotificationCenter(&other);
        // Posts to the old centre after the switch: neither of them may select or focus.
        t.center.post(Notifications::noteRecordingDidStart, QVariant::fromValue(target));
        t.center.post(Notifications::switchToNotes);
        QCOMPARE(t.notes.selectedID(), before);
        QCOMPARE(t.focusRequests.count(), 0);
        // The same kind of notification on the new centre is handled, selecting the target with
        // one focus request.
        other.post(Notifications::noteRecordingDidComplete, QVariant::fromValue(target));
        QCOMPARE(t.notes.selectedID(), target);
        QCOMPARE(t.focusRequests.count(), 1);
    }

    void newNoteDuringASearch() {
        Tab t;
        const QUuid eggs = t.make({u"eggs"_s}).first();
        t.vm.setSearchText(u"eggs"_s);
        // Creates a note while a search is active. The search text stays, so the blank new note is
        // selected and focused but is not in the filtered list.
        t.vm.createNewNote();

        const QUuid created = t.first();
        QVERIFY(created != eggs);
        QCOMPARE(t.notes.selectedID(), created);
        QCOMPARE(t.vm.selectedTitle(), u"New Note"_s);
        QCOMPARE(t.filteredIDs(), QList<QUuid>{eggs});
        QCOMPARE(t.vm.searchText(), u"eggs"_s);
        QCOMPARE(t.focusRequests.count(), 1);
        t.vm.setSearchText(QString());
        // Once the search is cleared, the new note heads the list as the newest note.
        QCOMPARE(t.filteredIDs().first(), created);
    }

    void deleteSelectsTheStoresFirstNote() {
        Tab t;
        const QList<QUuid> made = t.make({u"apple"_s, u"banana"_s, u"apple pie"_s});
        t.vm.setSearchText(u"banana"_s);
        t.notes.select(made[1]);
        // Ids cross from the view into the model as strings, so the test converts with uuidString.
        t.vm.deleteSelectedNote(uuidString(made[1]));
        // The first note of the whole store, though the search hides it.
        QCOMPARE(t.notes.selectedID(), made[2]);
        // Only "banana" matched, so with it deleted the filtered list is empty while the selection
        // rests on a hidden note.
        QVERIFY(t.vm.filteredNotesEmpty());
        QCOMPARE(t.focusRequests.count(), 1);
    }

    // Deleting the store's last note still leaves the store with exactly one note: a fresh empty
    // one that gets selected.
    void deletingTheOnlyNoteLeavesAnEmptyOne() {
        Tab t;
        const QUuid only = t.first();
        t.vm.deleteSelectedNote(uuidString(only));
        QCOMPARE(t.notes.notes().size(), 1);
        QVERIFY(t.first() != only);
        QCOMPARE(t.notes.selectedID(), t.first());
        QCOMPARE(t.vm.filteredNotes().first().title(), u"New Note"_s);
        // An empty note's preview row shows a placeholder instead of blank text.
        QCOMPARE(t.vm.filteredNotesModel()->index(0, 0).data(NotesListModel::PreviewRole).toString(),
                 u"Start typing\u2026"_s);
    }

    void rowPressSelectsAndFocuses() {
        Tab t;
        const QList<QUuid> made = t.make({u"a"_s, u"b"_s});
        // A row press is the Select operation with the row's id as a string. It selects and asks
        // for focus once.
        t.vm.applyNoteOperation(VM::NoteOperation::Select, uuidString(made[0]));
        QCOMPARE(t.notes.selectedID(), made[0]);
        QCOMPARE(t.focusRequests.count(), 1);
    }

    void transcriptToggle() {
        Tab t;
        const QUuid plain = t.make({u"plain"_s}).first();
        // A note with no recording transcript offers no toggle.
        QVERIFY(!t.vm.showsTranscriptToggle());

        const QUuid same = t.notes.createRecordingNote(NoteRecordingKind::voiceNote);
        // The raw text differs from the polished text only by surrounding whitespace, so there is
        // still no toggle: the two are compared after trimming.
        t.notes.attachRecordingTranscript(same, u"  words \n"_s, u"words"_s);
        QVERIFY(!t.vm.showsTranscriptToggle());

        const QUuid recorded = t.notes.createRecordingNote(NoteRecordingKind::voiceNote);
        t.notes.attachRecordingTranscript(recorded, u"um so buy milk"_s, u"Buy milk."_s);
        // The newly recorded note is selected, and its two transcripts differ, so the toggle
        // appears.
        QVERIFY(t.vm.showsTranscriptToggle());
        // The label names the version a click switches to: "Raw" while the polished text is shown.
        QCOMPARE(t.vm.transcriptToggleText(), u"Raw"_s);
        QCOMPARE(t.vm.transcriptToggleTooltip(), u"Show the original transcript"_s);

        QSignalSpy noteChanged(&t.vm, &NotesViewModel::selectedNoteChanged);
        // Toggling swaps the transcript in the body. This raises selectedNoteChanged and one focus
        // request, and keeps the note selected.
        t.vm.applyNoteOperation(VM::NoteOperation::ToggleTranscriptVersion, uuidString(recorded));
        QVERIFY(noteChanged.count() > 0);
        QCOMPARE(t.vm.transcriptToggleText(), u"Polished"_s);
        QCOMPARE(t.vm.transcriptToggleTooltip(), u"Show the formatted transcript"_s);
        // After the toggle, the body ends with a blank line followed by the raw transcript.
        QVERIFY(t.vm.selectedBody().endsWith(u"\n\num so buy milk"_s));
        QCOMPARE(t.focusRequests.count(), 1);
        QCOMPARE(t.notes.selectedID(), recorded);
        // plain exists only to give the store a note without a transcript. This silences the
        // unused-variable warning.
        Q_UNUSED(plain);
    }

    // Per these rows, with no target note, every status except idle shows the recorder. With a
    // target, it shows only when the target is the note asked about.
    void showsRecorder_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("target"); // none, this, other
        QTest::addColumn<bool>("shows");
        QTest::newRow("idle") << Status::idle << u"none"_s << false;
        QTest::newRow("asking for permission, no note yet") << Status::requestingPermission << u"none"_s << true;
        QTest::newRow("failed before a note existed") << Status::failed << u"none"_s << true;
        QTest::newRow("recording this note") << Status::recording << u"this"_s << true;
        QTest::newRow("recording another note") << Status::recording << u"other"_s << false;
        QTest::newRow("finishing this note") << Status::processing << u"this"_s << true;
        QTest::newRow("failed on another note") << Status::failed << u"other"_s << false;
    }

    void showsRecorder() {
        QFETCH(Status, status);
        QFETCH(QString, target);
        QFETCH(bool, shows);
        Tab t;
        const QList<QUuid> made = t.make({u"other"_s, u"this"_s});
        t.recorder.statusValue = status;
        if (target != u"none"_s)
            t.recorder.target = target == u"this"_s ? made[1] : made[0];
        QSignalSpy changed(&t.vm, &NotesViewModel::recordingChanged);
        // The fake recorder publishes all its set fields at once. Each publish is expected to
        // produce exactly one recordingChanged.
        t.recorder.publish();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(t.vm.showsRecorder(made[1]), shows);
        QCOMPARE(t.vm.showsRecorderForSelected(), shows);
    }

    // With no recorder set, the controls stay hidden. The two calls at the end have no checks: the
    // test passes as long as they return.
    void withoutARecorderNothingRecords() {
        Tab t(false);
        QCOMPARE(t.vm.recordControl(), VM::RecordControl::Hidden);
        QCOMPARE(t.vm.statusBar(), VM::StatusBar::None);
        QVERIFY(!t.vm.showsRecorderForSelected());
        t.vm.startRecording(int(NoteRecordingKind::voiceNote));
        t.vm.performRecorderAction(VM::RecorderAction::Stop);
    }

    // Title, control, status bar and consent line all follow from status and kind. No row sets a
    // target note.
    void recordingControls_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<std::optional<NoteRecordingKind>>("kind");
        QTest::addColumn<VM::RecordControl>("control");
        QTest::addColumn<VM::StatusBar>("bar");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("consent");
        using K = std::optional<NoteRecordingKind>;
        // Idle falls back to the generic "Recording" title because no kind is known.
        QTest::newRow("idle") << Status::idle << K() << VM::RecordControl::RecordMenu << VM::StatusBar::None
                              << u"Recording"_s << false;
        // The consent line shows for the meeting kind only, as early as while permission is being
        // asked for.
        QTest::newRow("asking for permission")
            << Status::requestingPermission << K(NoteRecordingKind::meeting) << VM::RecordControl::Spinner
            << VM::StatusBar::Preparing << u"Meeting"_s << true;
        QTest::newRow("recording a voice note")
            << Status::recording << K(NoteRecordingKind::voiceNote) << VM::RecordControl::StopButton
            << VM::StatusBar::Recording << u"Voice Note"_s << false;
        QTest::newRow("recording a meeting")
            << Status::recording << K(NoteRecordingKind::meeting) << VM::RecordControl::StopButton
            << VM::StatusBar::Recording << u"Meeting"_s << true;
        // Even while recording, an unknown kind gives the generic title and no consent line.
        QTest::newRow("recording, kind unknown") << Status::recording << K() << VM::RecordControl::StopButton
                                                 << VM::StatusBar::Recording << u"Recording"_s << false;
        QTest::newRow("finishing") << Status::processing << K(NoteRecordingKind::voiceNote)
                                   << VM::RecordControl::Spinner << VM::StatusBar::Finishing << u"Voice Note"_s
                                   << false;
        // After a failure the record menu comes back, so a new recording can start while the
        // failure bar is still shown.
        QTest::newRow("failed offers the menu again")
            << Status::failed << K(NoteRecordingKind::voiceNote) << VM::RecordControl::RecordMenu
            << VM::StatusBar::Failure << u"Voice Note"_s << false;
    }

    void recordingControls() {
        QFETCH(Status, status);
        QFETCH(std::optional<NoteRecordingKind>, kind);
        QFETCH(VM::RecordControl, control);
        QFETCH(VM::StatusBar, bar);
        QFETCH(QString, title);
        QFETCH(bool, consent);
        Tab t;
        t.recorder.statusValue = status;
        t.recorder.kindValue = kind;
        t.recorder.publish();
        QCOMPARE(t.vm.recordControl(), control);
        QCOMPARE(t.vm.statusBar(), bar);
        QCOMPARE(t.vm.recordingTitle(), title);
        QCOMPARE(t.vm.showsConsentLine(), consent);
    }

    void recordingTexts() {
        Tab t;
        t.recorder.statusValue = Status::recording;
        t.recorder.kindValue = NoteRecordingKind::meeting;
        t.recorder.publish();
        // With an empty transcript, the live text shows a placeholder and isListening is true.
        QCOMPARE(t.vm.liveTranscriptText(), u"Listening\u2026"_s);
        QVERIFY(t.vm.isListening());
        QCOMPARE(t.vm.notice(), QString());

        t.recorder.transcript = u"hello there"_s;
        t.recorder.noticeValue = u"microphone only"_s;
        t.recorder.elapsed = u"1:00:00"_s;
        t.recorder.publish();
        QCOMPARE(t.vm.liveTranscriptText(), u"hello there"_s);
        // Once transcript text arrives, it replaces the placeholder and isListening turns false.
        QVERIFY(!t.vm.isListening());
        QCOMPARE(t.vm.notice(), u"microphone only"_s);
        // The elapsed text is passed through as given, hours included.
        QCOMPARE(t.vm.elapsedText(), u"1:00:00"_s);

        t.recorder.statusValue = Status::failed;
        t.recorder.message = u"No microphone is available."_s;
        t.recorder.publish();
        QCOMPARE(t.vm.failureMessage(), u"No microphone is available."_s);
    }

    void recordMenuAndActions() {
        Tab t;
        // A static list of maps, each with a "title", a "caption" and a "kind" that the view hands
        // back to startRecording.
        const QVariantList items = NotesViewModel::recordMenuItems();
        QStringList lines;
        for (const QVariant& item : items)
            lines << item.toMap().value("title").toString() << item.toMap().value("caption").toString();
        QCOMPARE(lines, (QStringList{u"Voice Note"_s, u"Microphone \u00B7 spoken formatting"_s, u"Meeting"_s,
                                     u"Microphone + computer audio"_s}));

        // Starts item 1 before item 0, so the recorded starts show that the kind comes from each
        // item's "kind" value and not from its position.
        t.vm.startRecording(items.at(1).toMap().value("kind").toInt());
        t.vm.startRecording(items.at(0).toMap().value("kind").toInt());
        QCOMPARE(t.recorder.starts,
                 (QList<NoteRecordingKind>{NoteRecordingKind::meeting, NoteRecordingKind::voiceNote}));
        t.vm.performRecorderAction(VM::RecorderAction::Stop);
        t.vm.performRecorderAction(VM::RecorderAction::DismissFailure);
        // Stop and DismissFailure are each forwarded to the recorder exactly once.
        QCOMPARE(t.recorder.stops, 1);
        QCOMPARE(t.recorder.dismissals, 1);
    }

    void editorReportsReachTheStoreAndThePanelState() {
        Tab t;
        const QUuid quick = t.state.quickNote(u"a"_s);
        // The editor reports its text with the note id as a string, and the text reaches the store
        // unchanged.
        t.vm.updateBody(u"\u2022 ab"_s, uuidString(quick));
        QCOMPARE(t.notes.notes().at(t.notes.indexOf(quick)).body, u"\u2022 ab"_s);
        // Editing some other note keeps the pending quick note.
        t.vm.noteBeganEditing(uuidString(QUuid::createUuid()));
        QCOMPARE(t.state.pendingQuickNoteID(), quick);
        // Only beginning to edit the quick note itself clears it.
        t.vm.noteBeganEditing(uuidString(quick));
        QCOMPARE(t.state.pendingQuickNoteID(), std::nullopt);
    }

    void formattingRequestsCarryNewIDs() {
        Tab t;
        // No id before the first request, so the editor has nothing to act on yet.
        QCOMPARE(t.vm.editorActionID(), QString());
        t.vm.requestEditorAction(VM::EditorActionKind::Bullet);
        const QString first = t.vm.editorActionID();
        QCOMPARE(t.vm.editorActionMarker(), u"\u2022 "_s);
        t.vm.requestEditorAction(VM::EditorActionKind::Bullet);
        // Each request gets a new id, even for the same kind twice, so the editor can tell a
        // repeated request from one it has already handled.
        QVERIFY(t.vm.editorActionID() != first);
        t.vm.requestEditorAction(VM::EditorActionKind::Checklist);
        QCOMPARE(t.vm.editorActionMarker(), u"\u2610 "_s);
    }
};

// Runs the tests with a QCoreApplication and no GUI, since nothing here needs a window.
QTEST_GUILESS_MAIN(tst_NotesViewModel)
#include "tst_NotesViewModel.moc"
