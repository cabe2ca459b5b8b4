// The Note tab's view over a store made from fakes: what it draws for each state and what its controls do.
#include "frame/PanelContentModel.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"
#include "notes/NoteEditorAdapter.h"
#include "notes/NotesManager.h"
#include "notes/NotesViewModel.h"

#include "NotesWorld.h"
#include "PanelWorld.h"
#include "QuickTestHelpers.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickView>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

struct Tab : NotesWorld {
    QQuickView view;

    // `body`: the text of the note the tab opens on.
    explicit Tab(bool withRecorder = true, const QString& body = QString()) {
        if (!body.isEmpty())
            notes.updateBody(body, notes.notes().first().id);
        QVariantMap properties{{"manager", QVariant::fromValue<QObject*>(&notes)},
                               {"panelState", QVariant::fromValue<QObject*>(&state)},
                               {"notificationCenter", QVariant::fromValue<QObject*>(&center)}};
        if (withRecorder)
            properties.insert("recorder", QVariant::fromValue<QObject*>(&recorder));
        properties.insert("noteClipboard", QVariant::fromValue<QObject*>(&noteClipboard));
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(380, 420);
        view.setSource(QUrl(u"qrc:/Stowly/NotesView.qml"_s));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the Note tab's window was not exposed");
    }
    NotesViewModel* vm() const { return qvariant_cast<NotesViewModel*>(view.rootObject()->property("viewModel")); }
    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }
    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    QString rowText(int row, const QString& name) const {
        QQuickItem* list = item("noteList");
        QMetaObject::invokeMethod(list, "forceLayout");
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        return delegate ? findItem(delegate, name)->property("text").toString() : u"no row"_s;
    }
    // A picture of the tab as it stands (the running program has no recorder yet).
    void snap(const QString& name) { snapWindow(view, name); }
    NoteEditorAdapter* adapter() const {
        QQuickItem* editor = item(u"noteEditor"_s);
        for (QQuickItem* holder = editor; holder; holder = holder->parentItem()) {
            if (auto* found = holder->findChild<NoteEditorAdapter*>(QString(), Qt::FindDirectChildrenOnly))
                return found;
        }
        return nullptr;
    }
    // The note's text as the editor has it so far.
    QString editorText() const { return adapter()->editorText(); }
    QString body() const { return notes.notes().first().body; }
    // The editor has the focus and shows the note, a long one from its first part: the loop turns once at a time
    // until then, so that no later part goes in before the caller looks.
    [[nodiscard]] bool editorShown() const {
        QDeadlineTimer deadline(10000);
        while (!(editorFocused() && !editorText().isEmpty()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        return editorFocused() && !editorText().isEmpty();
    }
    bool editorFocused() const {
        QQuickItem* editor = item(u"noteEditor"_s);
        return editor && editor->hasActiveFocus();
    }
    // Keys typed faster than the event loop turns: each reaches the window as the desktop's keys do, and nothing
    // else runs between them; 0 stands for waiting until the next part of a note going in is in, and -c for an input
    // method putting in the character c. False when no part came.
    [[nodiscard]] bool typeAtOnce(const QList<int>& keys) {
        for (const int key : keys) {
            if (key == 0) {
                QQuickItem* editor = item(u"noteEditor"_s);
                const int length = editor->property("length").toInt();
                if (!QTest::qWaitFor([editor, length] { return editor->property("length").toInt() != length; }))
                    return false;
                continue;
            }
            if (key < 0) {
                QInputMethodEvent commit;
                commit.setCommitString(QString(QChar(char16_t(-key))));
                QCoreApplication::sendEvent(item(u"noteEditor"_s), &commit);
                continue;
            }
            const QKeyCombination combination = QKeyCombination::fromCombined(key);
            const char ascii = QTest::keyToAscii(combination.key());
            const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
            qt_handleKeyEvent(&view, QEvent::KeyPress, combination.key(), combination.keyboardModifiers(), text);
            qt_handleKeyEvent(&view, QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(), text);
        }
        return true;
    }
    void click(const QString& name) {
        QQuickItem* target = item(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

QString clipboardText() {
    return u"clip\r\nboard "_s + u"pasted words "_s.repeated(500) + u"\u2029end"_s;
}

} // namespace

class tst_NotesView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void listAndPaneOfTheSelectedNote() {
        Tab t;
        QVERIFY(t.view.errors().isEmpty());
        t.notes.createNote(u"Groceries\nmilk\neggs"_s);
        QCoreApplication::processEvents();
        QCOMPARE(t.text("paneTitle"), u"Groceries"_s);
        QVERIFY(!t.text("paneDate").isEmpty());
        QVERIFY(t.shown("noteList"));
        QVERIFY(!t.shown("emptyListPlaceholder"));
        // The row: title, preview and the time alone.
        QCOMPARE(t.rowText(0, "rowTitle"), u"Groceries"_s);
        QCOMPARE(t.rowText(0, "rowPreview"), u"milk eggs"_s);
        QCOMPARE(t.rowText(1, "rowPreview"), u"Start typing\u2026"_s);
        // The time alone, even for a change made on another day.
        t.clock.advance(3 * 86400 + 300);
        t.notes.updateBody(u"Groceries\nmilk"_s, t.notes.notes().first().id);
        // Hours and minutes of the local time, no seconds and no date.
        const QTime local = t.clock.now().toLocalTime().time();
        const QString time = t.rowText(0, "rowTime");
        QVERIFY2(QRegularExpression(
                     u"^0?%1[:.]%2( ?[AaPp]\\.? ?[Mm]\\.?)?$"_s.arg(local.hour() % 12 == 0 ? 12 : local.hour() % 12)
                         .arg(local.minute(), 2, 10, QChar(u'0')))
                         .match(time)
                         .hasMatch() ||
                     time == local.toString(u"HH:mm"_s),
                 qPrintable(time));
        QVERIFY(!t.shown("transcriptToggle"));
        QCOMPARE(t.item("noteEditor")->property("text").toString(), u"Groceries\nmilk"_s);
    }

    // A line wider than the pane wraps at the pane's width, also after the pane is resized: the editor never
    // scrolls sideways.
    void aLongLineWrapsAtThePanesWidth() {
        Tab t;
        const QString line = u"wrap me "_s.repeated(400);
        t.notes.createNote(line);
        QCoreApplication::processEvents();
        for (const int width : {380, 260, 520}) {
            t.view.rootObject()->setWidth(width);
            QQuickItem* editor = t.item("noteEditor");
            auto* flickable = editor->parentItem()->parentItem();
            QVERIFY(flickable->inherits("QQuickFlickable"));
            const qreal padding = editor->property("leftPadding").toReal() + editor->property("rightPadding").toReal();
            QCOMPARE(editor->width(), flickable->width());
            QVERIFY(flickable->width() < width);
            QVERIFY(flickable->property("contentWidth").toReal() <= flickable->width());
            QVERIFY(editor->property("contentWidth").toReal() <= editor->width() - padding);
            // Rows of the pane's width: at least as many as the line's length over that width.
            const int lines = editor->property("lineCount").toInt();
            const qreal advance = QFontMetricsF(editor->property("font").value<QFont>()).horizontalAdvance(line);
            QVERIFY2(lines >= int(advance / (editor->width() - padding)) && lines > 1,
                     qPrintable(u"%1 lines at %2"_s.arg(lines).arg(width)));
            QVERIFY(flickable->property("contentHeight").toReal() > flickable->height());
            QCOMPARE(t.notes.notes().first().body, line);
        }
    }

    // A note with one long line, of the kinds people paste, shown as the tab opens on it: its end (where the caret
    // goes) is in the editor at once and the rest follows, and in the end the editor holds the note unit for unit.
    // The store hears nothing of it.
    void aLongNoteIsShownFromItsEnd_data() {
        QTest::addColumn<QString>("note");
        const auto line = [](const QString& piece) {
            QString text;
            while (text.size() < 200000)
                text += piece;
            return text;
        };
        QTest::newRow("words, breaks of every kind")
            << line(u"word \u00A0mot "_s) + u"\r\n\u2029mid\rdle "_s + line(u"words "_s) + u"\u2028end"_s;
        QTest::newRow("right to left amid left to right")
            << line(u"\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD abc 42 "_s);
        QTest::newRow("ideographs without spaces") << line(u"\u4E2D\u6587\u6587\u672C\u3002\u65E5\u672C\u8A9E"_s);
        QTest::newRow("Thai without spaces") << line(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"_s);
        QTest::newRow("Devanagari") << line(u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092D\u093E\u0937\u093E "_s);
        QTest::newRow("emoji sequences") << line(
            u"\U0001F600\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA"_s);
        QString amid;
        for (int n = 0; n < 500; ++n)
            amid += u"\u2022 item %1\n"_s.arg(n);
        QTest::newRow("a long line among short lines") << amid + line(u"log=1;"_s) + u'\n' + amid;
    }

    void aLongNoteIsShownFromItsEnd() {
        QFETCH(QString, note);
        Tab t(true, note);
        QVERIFY(t.editorShown());
        const QString first = t.editorText();
        // Its start and its end, the end longer than the pane shows.
        QVERIFY2(first.size() < note.size() / 2, qPrintable(QString::number(first.size())));
        QVERIFY(note.endsWith(first.right(4000)));
        QCOMPARE(t.item(u"noteEditor"_s)->property("cursorPosition"), t.item(u"noteEditor"_s)->property("length"));

        QTRY_COMPARE_WITH_TIMEOUT(t.editorText().size(), note.size(), 20000);
        QCOMPARE(t.editorText(), note);
        QCOMPARE(t.body(), note);
        // Nothing of the load is a step to undo.
        QTest::keyClick(&t.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(t.editorText(), note);
        QCOMPARE(t.body(), note);
    }

    // Input that comes while the note is still going in lands where the user put it at once, without waiting for the
    // rest, which goes on going in: the store gets the whole text with it, never a part, and in the end the editor
    // holds the note with the input, which one undo takes back as if the note had been in from the start. Undo asked
    // for before the rest is in takes it back too.
    void inputWhileALongNoteIsShown_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("undoAtOnce");
        QTest::addColumn<QString>("expected");
        const QString clip = clipboardText();
        const auto keys = [](std::initializer_list<QKeyCombination> combinations) {
            QList<int> list;
            for (const QKeyCombination combination : combinations)
                list.append(combination.toCombined());
            return list;
        };
        const QString note =
            u"\u2022 item\n"_s + u"some words \u0645\u0631\u062D\u0628\u0627 "_s.repeated(6000) + u"\r\n\u00A0tail"_s;
        QTest::newRow("letter") << note << keys({Qt::Key_X}) << false << note + u'x';
        QTest::newRow("return") << note << keys({Qt::Key_Return}) << false << note + u'\n';
        // A line cut for display as it goes in.
        QTest::newRow("paste") << note << keys({Qt::ControlModifier | Qt::Key_V}) << false << note + clip;
        QTest::newRow("backspace") << note << keys({Qt::Key_Backspace}) << false << note.chopped(1);
        QTest::newRow("letters, backspace and return")
            << note << keys({Qt::Key_A, Qt::Key_B, Qt::Key_Backspace, Qt::Key_C, Qt::Key_Return, Qt::Key_D}) << false
            << note + u"ac\nd"_s;
        // Parts of the note go in between the keys: the note is long enough that they cannot all.
        const QString megabyte = u"log line "_s.repeated(120000);
        QList<int> withTurns = keys({Qt::Key_A, Qt::Key_B, Qt::Key_Backspace, Qt::Key_C, Qt::Key_Return, Qt::Key_D});
        withTurns.insert(4, 0);
        withTurns.insert(2, 0);
        QTest::newRow("parts going in between the keys") << megabyte << withTurns << false << megabyte + u"ac\nd"_s;
        QTest::newRow("caret moved back")
            << note << keys({Qt::Key_Left, Qt::Key_Left, Qt::Key_X}) << false << note.chopped(2) + u'x' + note.right(2);
        QTest::newRow("input method") << note << QList<int>{-0xE9, -0x4E2D} << false << note + u"\u00E9\u4E2D"_s;
        QTest::newRow("letter, undone before the rest is in") << note << keys({Qt::Key_X}) << true << note + u'x';
        // Before the part still to go in: the rest goes in first.
        QTest::newRow("letter at the note's start")
            << note << keys({Qt::ControlModifier | Qt::Key_Home, Qt::Key_X}) << false << u'x' + note;
        // The line typed at starts in what is still to go in: Return carries its marker.
        const QString list = u"\u2022 "_s + u"\u4E2D\u6587 text "_s.repeated(20000);
        QTest::newRow("return in a list line") << list << keys({Qt::Key_Return}) << false << list + u"\n\u2022 "_s;
    }

    void inputWhileALongNoteIsShown() {
        QFETCH(QString, note);
        QFETCH(QList<int>, keys);
        QFETCH(bool, undoAtOnce);
        QFETCH(QString, expected);
        Tab t(true, note);
        t.pasteboard.copyText(clipboardText());
        QVERIFY(t.editorShown());
        QVERIFY(t.editorText().size() < note.size());
        QSignalSpy edits(t.adapter(), &NoteEditorAdapter::edited);
        QVERIFY(t.typeAtOnce(keys));
        // In at once, before the rest of the note (unless it lies before the rest): the store has all of it.
        QCOMPARE(t.body(), expected);
        if (expected.startsWith(note.left(200))) {
            QVERIFY2(t.editorText().size() < expected.size(), "the input waited for the whole note");
            QVERIFY(expected.endsWith(t.editorText().right(200)));
        } else {
            QCOMPARE(t.editorText(), expected);
        }
        QVERIFY(!edits.isEmpty());
        for (const QList<QVariant>& edit : edits)
            QVERIFY(edit.at(0).toString().contains(note.left(note.size() - 8)));
        QCOMPARE(edits.last().at(0).toString(), expected);

        if (!undoAtOnce) {
            QTRY_COMPARE_WITH_TIMEOUT(t.editorText().size(), expected.size(), 20000);
            QCOMPARE(t.editorText(), expected);
            QCOMPARE(t.body(), expected);
        }
        QTest::keyClick(&t.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(t.editorText(), note);
        QCOMPARE(t.body(), note);
        QTest::keyClick(&t.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(t.editorText(), expected);
        QCOMPARE(t.body(), expected);
        // Nothing more comes in after it.
        QTest::qWait(100);
        QCOMPARE(t.editorText(), expected);
        QCOMPARE(t.body(), expected);
    }

    // A click on the text shown while the rest still goes in puts the caret on the clicked text, though that text
    // moves down in the editor as the rest goes in before it.
    void aClickWhileALongNoteIsShownLandsOnTheClickedText() {
        // Every word at the end different, so that the word clicked tells where the click went.
        QString note = u"words and more words "_s.repeated(50000);
        for (int n = 0; n < 1500; ++n)
            note += u"\ne%1"_s.arg(n, 4, 10, QChar(u'0'));
        Tab t(true, note);
        QVERIFY(t.editorShown());
        QQuickItem* editor = t.item(u"noteEditor"_s);
        const QQuickItem* flickable = editor->parentItem()->parentItem();
        const auto wordAt = [](const QString& text, qsizetype at) {
            qsizetype start = at;
            while (start > 0 && text.at(start - 1).isLetterOrNumber())
                --start;
            qsizetype end = at;
            while (end < text.size() && text.at(end).isLetterOrNumber())
                ++end;
            return text.mid(start, end - start);
        };
        // A word the pane shows once it shows the end, and where it is on screen.
        QPointF inEditor;
        const auto shownWord = [&] {
            inEditor = QPointF(editor->property("leftPadding").toReal() + 8,
                               flickable->property("contentY").toReal() + flickable->height() / 2);
            int position = -1;
            QMetaObject::invokeMethod(editor, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, inEditor.x()),
                                      Q_ARG(qreal, inEditor.y()));
            return wordAt(editor->property("text").toString(), position);
        };
        QTRY_VERIFY(shownWord().startsWith(u'e'));
        const QString word = shownWord();
        QVERIFY(t.editorText().size() < note.size());

        QTest::mouseClick(&t.view, Qt::LeftButton, Qt::NoModifier, editor->mapToScene(inEditor).toPoint());
        QCOMPARE(t.editorText(), note);
        QTest::keyClick(&t.view, Qt::Key_X);
        // The letter is in the word that was under the pointer, and nothing else changed.
        const QString body = t.body();
        QCOMPARE(body.size(), note.size() + 1);
        qsizetype at = 0;
        while (at < note.size() && body.at(at) == note.at(at))
            ++at;
        QCOMPARE(body.mid(at + 1), note.mid(at));
        QCOMPARE(body.at(at), u'x');
        QCOMPARE(wordAt(note, at), word);
    }

    // The store's text changing while the note goes in (a transcript added), or another note chosen: the editor
    // shows the store's text whole, and reports nothing back.
    void theStoreChangesWhileALongNoteIsShown() {
        const QString note = u"\u4E2D\u6587 text "_s.repeated(20000);
        Tab t(true, note);
        QVERIFY(t.editorShown());
        QVERIFY(t.editorText().size() < note.size());
        QSignalSpy edits(t.adapter(), &NoteEditorAdapter::edited);
        const QUuid id = t.notes.notes().first().id;
        t.notes.updateBody(note + u"\n\nTranscript"_s, id);
        QCOMPARE(t.editorText(), note + u"\n\nTranscript"_s);
        QTest::qWait(100);
        QCOMPARE(t.editorText(), note + u"\n\nTranscript"_s);
        QCOMPARE(edits.count(), 0);

        // Another note chosen while the long one is going in again.
        t.notes.createNote(u"short"_s);
        t.notes.select(id);
        QTRY_VERIFY(t.editorFocused());
        t.notes.select(t.notes.notes().first().id);
        QTRY_COMPARE(t.editorText(), u"short"_s);
        QTest::qWait(100);
        QCOMPARE(t.editorText(), u"short"_s);
        QCOMPARE(t.notes.notes().at(t.notes.indexOf(id)).body, note + u"\n\nTranscript"_s);
    }

    void searchWithoutResultKeepsThePane() {
        Tab t;
        t.notes.createNote(u"Groceries"_s);
        t.vm()->setSearchText(u"zebra"_s);
        QVERIFY(t.shown("emptyListPlaceholder"));
        QVERIFY(!t.shown("noteList"));
        QCOMPARE(t.text("paneTitle"), u"Groceries"_s);
    }

    void selectingAnotherNoteBuildsANewEditor() {
        Tab t;
        const QUuid first = t.notes.notes().first().id;
        t.notes.createNote(u"second"_s);
        QCoreApplication::processEvents();
        QPointer<QQuickItem> editor = t.item("noteEditor");
        // Its own text changing keeps the editor.
        t.notes.updateBody(u"second!"_s, t.notes.notes().first().id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor);
        QCOMPARE(editor->property("text").toString(), u"second!"_s);
        t.notes.select(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        QCOMPARE(t.item("noteEditor")->property("text").toString(), QString());
    }

    void buttonsActOnTheStore() {
        Tab t;
        t.click("newNoteButton");
        QCOMPARE(t.notes.notes().size(), 2);
        QCOMPARE(t.notes.selectedID(), t.notes.notes().first().id);
        t.click("deleteNoteButton");
        QCOMPARE(t.notes.notes().size(), 1);

        t.item("noteEditor")->forceActiveFocus();
        t.click("checklistButton");
        QCoreApplication::processEvents();
        QCOMPARE(t.notes.notes().first().body, u"\u2610 "_s);
    }

    void recordMenuStartsEachKind() {
        Tab t;
        t.click("recordMenuButton");
        auto* menu = t.item("recordMenuButton")->findChild<QObject*>(u"recordMenu"_s);
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(menu->property("count").toInt(), 2);
        const QStringList titles{u"Voice Note"_s, u"Meeting"_s};
        QList<QQuickItem*> entries;
        for (int i = 0; i < titles.size(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            QVERIFY(entry && entry->isVisible());
            QCOMPARE(entry->property("text").toString(), titles[i]);
            entries.append(entry);
        }
        for (QQuickItem* entry : entries)
            QMetaObject::invokeMethod(entry, "triggered");
        QCOMPARE(t.recorder.starts,
                 (QList<NoteRecordingKind>{NoteRecordingKind::voiceNote, NoteRecordingKind::meeting}));
    }

    void recordControlFollowsTheRecorder() {
        Tab t;
        QVERIFY(t.shown("recordMenuButton"));
        QVERIFY(!t.shown("recordingStatusBar"));

        t.recorder.statusValue = NoteRecorder::Status::requestingPermission;
        t.recorder.publish();
        QVERIFY(t.shown("recordSpinner"));
        QVERIFY(!t.shown("recordMenuButton"));
        QVERIFY(t.shown("recordingStatusBar"));
        QVERIFY(t.shown("preparingRow"));

        t.recorder.statusValue = NoteRecorder::Status::recording;
        t.recorder.kindValue = NoteRecordingKind::meeting;
        t.recorder.target = t.notes.notes().first().id;
        t.recorder.publish();
        QVERIFY(t.shown("headerStopButton"));
        QVERIFY(t.shown("recordingRow"));
        QVERIFY(t.shown("consentLine"));
        QVERIFY(!t.shown("noticeLine"));
        QCOMPARE(t.text("liveTranscript"), u"Listening\u2026"_s);
        t.recorder.transcript = u"so the plan for the launch is to ship the search fix on Thursday"_s;
        t.recorder.noticeValue =
            u"Computer audio wasn\u2019t available, so this meeting is recording the microphone only."_s;
        t.recorder.elapsed = u"02:14"_s;
        t.recorder.publish();
        QVERIFY(t.shown("noticeLine"));
        t.snap(u"note-recording"_s);
        t.click("barStopButton");
        QCOMPARE(t.recorder.stops, 1);

        // Another note: the bar stays with the recording's note, the Stop button in every header.
        t.notes.createNote(u"other"_s);
        QVERIFY(!t.shown("recordingStatusBar"));
        QVERIFY(t.shown("headerStopButton"));

        t.recorder.statusValue = NoteRecorder::Status::failed;
        t.recorder.target.reset();
        t.recorder.message = u"No microphone is available."_s;
        t.recorder.publish();
        QVERIFY(t.shown("failureRow"));
        QVERIFY(t.shown("recordMenuButton"));
        t.snap(u"note-failure"_s);
        t.click("dismissFailureButton");
        QCOMPARE(t.recorder.dismissals, 1);
    }

    // The tab container makes the Note tab with the store, the panel state, the notification centre and the
    // recorder when there is one.
    void theContainerHandsTheTabWhatItShows() {
        FakeClock clock;
        PanelWorld world(clock);
        FakeNoteRecorder recorder;
        for (NoteRecorder* withRecorder :
             {static_cast<NoteRecorder*>(nullptr), static_cast<NoteRecorder*>(&recorder)}) {
            TabManagers managers = world.tabs();
            managers.noteRecorder = withRecorder;
            PanelContentModel model(world.state, world.center, managers, StowlyTab::notes);
            QQuickView view;
            view.setInitialProperties({{u"container"_s, QVariant::fromValue<QObject*>(&model)}});
            view.setSource(QUrl(u"qrc:/Stowly/PanelContentView.qml"_s));
            auto* loader = findItem(view.rootObject(), u"tabView"_s);
            auto* tab = qvariant_cast<QQuickItem*>(loader->property("item"));
            QVERIFY(tab);
            auto* vm = qvariant_cast<NotesViewModel*>(tab->property("viewModel"));
            QVERIFY(vm);
            QCOMPARE(vm->manager(), &world.notes);
            QCOMPARE(vm->panelState(), &world.state);
            QCOMPARE(vm->notificationCenter(), &world.center);
            QCOMPARE(vm->recorder(), withRecorder);
        }
    }

    void withoutARecorderTheControlIsHidden() {
        Tab t(false);
        QVERIFY(t.view.errors().isEmpty());
        QVERIFY(t.item("recordMenuButton"));
        QVERIFY(!t.shown("recordMenuButton"));
        QVERIFY(!t.shown("recordSpinner"));
        QVERIFY(!t.shown("headerStopButton"));
        QVERIFY(!t.shown("recordingStatusBar"));
    }
};

QTEST_MAIN(tst_NotesView)
#include "tst_NotesView.moc"
