// Type-to-note on a real desktop: text typed into the open panel while the Clip tab shows becomes a quick note, the
// Note tab opens with it selected and its editor focused, further keys land in the editor, and the note is there
// after a restart.
#include "frame/DropdownPanel.h"
#include "base/NotificationCenter.h"

#include "clipboard/ClipboardManager.h"
#include "frame/PanelContentModel.h"
#include "base/PanelState.h"
#include "base/SettingsManager.h"
#include "notes/NoteClipboard.h"
#include "notes/NoteEditing.h"
#include "notes/NoteEditorAdapter.h"
#include "notes/NotesManager.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/SqliteUserDefaults.h"

#include "FakePasteboard.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"
#include "QuickTestHelpers.h"
#include "Xdotool.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// A notes store on disk of its own beside a clipboard over fakes: what the panel is shown over.
struct NotesOnDisk {
    QTemporaryDir home;
    platform::linux_::QtClock clock;
    MemoryUserDefaults settingsDefaults;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    SettingsManager settings{settingsDefaults};
    ClipboardManager clipboard{pasteboard, workspace, clock, settings};
    platform::linux_::SqliteUserDefaults defaults{home.path(), clock};
    NotesManager notes{defaults, clock};
    // The editor's clipboard is the desktop's own, which other programs read.
    platform::linux_::QtPasteboard desktopPasteboard;
    NoteClipboard noteClipboard{desktopPasteboard};
};

// The panel over a clipboard and a notes store, shown on the desktop.
struct ShownPanel {
    ShownPanel(platform::linux_::QtClock& clock, ClipboardManager& clipboard, NotesManager& notes,
               NoteClipboard* noteClipboard = nullptr)
        : state(clock, notes), panel(clock, state, center, [&] {
              TabManagers managers;
              managers.clipboard = &clipboard;
              managers.notes = &notes;
              managers.noteClipboard = noteClipboard;
              return managers;
          }()) {
        panel.setExpandedFrame(QRect(600, 0, 420, 460));
        panel.showAnimated();
    }

    PanelState state;
    NotificationCenter center;
    DropdownPanel panel;
};

// A note with a carriage return, a no-break space and a line the editor cuts for display.
QString selectionNote() {
    return u"start\rnext\u00A0line "_s + u"words "_s.repeated(600) + u"end"_s;
}

// What another program reads from the primary selection (a middle click) or the clipboard now.
QString selectionAsOthersSeeIt(const QString& selection) {
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, selection});
    // This process owns the selection itself: it has to answer while it waits.
    for (int i = 0; i < 500 && !xclip.waitForFinished(10); ++i)
        QCoreApplication::processEvents();
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Selects the Note tab of a panel just shown and sets `editor` to its editor once that has the keyboard focus. On a
// failure the test has failed (QTest::currentTestFailed()) and `editor` may be null.
void openNoteEditor(DropdownPanel& panel, QQuickItem*& editor) {
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), panel.window(), 5000);
    panel.contentModel()->selectTab(int(StowlyTab::notes));
    QTRY_VERIFY_WITH_TIMEOUT((editor = findItem(panel.hostingView(), u"noteEditor"_s)) != nullptr, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(editor->hasActiveFocus(), 5000);
}

} // namespace

class tst_NoteTabDesktop : public QObject {
    Q_OBJECT
private slots:
    void typedTextBecomesANoteThatSurvivesARestart() {
        QTemporaryDir home;
        platform::linux_::QtClock clock;
        // The Clip tab, shown first, over fakes.
        MemoryUserDefaults settingsDefaults;
        FakePasteboard pasteboard;
        FakeWorkspace workspace;
        SettingsManager settings(settingsDefaults);
        ClipboardManager clipboard(pasteboard, workspace, clock, settings);
        QUuid quick;
        {
            platform::linux_::SqliteUserDefaults defaults(home.path(), clock);
            NotesManager notes(defaults, clock);
            ShownPanel shown(clock, clipboard, notes);
            PanelState& state = shown.state;
            DropdownPanel& panel = shown.panel;
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), panel.window(), 5000);
            QCOMPARE(panel.contentModel()->activeTab(), StowlyTab::clipboard);

            QVERIFY(xdotool({u"type"_s, u"h"_s}));
            QTRY_VERIFY_WITH_TIMEOUT(state.pendingQuickNoteID().has_value(), 5000);
            quick = *state.pendingQuickNoteID();
            QCOMPARE(notes.notes().first().id, quick);
            QCOMPARE(notes.notes().first().body, u"\u2022 h"_s);
            QCOMPARE(panel.contentModel()->activeTab(), StowlyTab::notes);
            QCOMPARE(notes.selectedID(), quick);

            QQuickItem* editor = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((editor = findItem(panel.hostingView(), u"noteEditor"_s)) != nullptr, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(editor->hasActiveFocus(), 5000);
            QCOMPARE(editor->property("text").toString(), u"\u2022 h"_s);
            QCOMPARE(editor->property("cursorPosition").toInt(), 3);

            QVERIFY(xdotool({u"type"_s, u"ey"_s}));
            QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), u"\u2022 hey"_s, 5000);
            QCOMPARE(notes.notes().first().body, u"\u2022 hey"_s);
            QCOMPARE(notes.notes().size(), 2);
            // Editing the quick note ends it: the next key typed outside an editor starts a new one.
            QCOMPARE(state.pendingQuickNoteID(), std::nullopt);
            // Return in the editor continues the bullet list.
            QVERIFY(xdotool({u"key"_s, u"Return"_s}));
            QVERIFY(xdotool({u"type"_s, u"you"_s}));
            QTRY_COMPARE_WITH_TIMEOUT(notes.notes().first().body, u"\u2022 hey\n\u2022 you"_s, 5000);
        }
        platform::linux_::SqliteUserDefaults defaults(home.path(), clock);
        NotesManager notes(defaults, clock);
        QCOMPARE(notes.notes().size(), 2);
        QCOMPARE(notes.notes().first().id, quick);
        QCOMPARE(notes.notes().first().body, u"\u2022 hey\n\u2022 you"_s);
        QCOMPARE(notes.selectedID(), quick);
    }

    // Text selected in a note is offered to other programs as the note's text, in the primary selection (a middle
    // click pastes it) as in a copy: no line break where the editor cuts a long line for display, the note's own
    // carriage returns and no-break spaces.
    void aSelectionIsOfferedAsTheNotesText_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const QString note = selectionNote();
        const qsizetype cut = NoteEditing::displayCuts(note, NoteEditorAdapter::longestParagraph).value(0);
        QVERIFY(cut > 0);
        QTest::newRow("across a carriage return and a no-break space") << 2 << 14;
        QTest::newRow("across a cut for display") << int(cut - 6) << int(cut + 6);
    }

    void aSelectionIsOfferedAsTheNotesText() {
        QFETCH(int, from);
        QFETCH(int, to);
        NotesOnDisk stores;
        NotesManager& notes = stores.notes;
        const QString note = selectionNote();
        notes.updateBody(note, notes.notes().first().id);
        ShownPanel shown(stores.clock, stores.clipboard, notes, &stores.noteClipboard);
        DropdownPanel& panel = shown.panel;
        QQuickItem* editor = nullptr;
        openNoteEditor(panel, editor);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(editor->property("length").toInt(), note.size() + 1);

        // The editor's positions: one more after each cut.
        const QList<qsizetype> cuts = NoteEditing::displayCuts(note, NoteEditorAdapter::longestParagraph);
        const auto shownAt = [&cuts](int position) {
            return position + int(std::count_if(cuts.cbegin(), cuts.cend(),
                                                [position](qsizetype cut) { return cut <= position; }));
        };
        const auto rectangle = [editor](int position) {
            QRectF r;
            QMetaObject::invokeMethod(editor, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, position));
            return r;
        };
        QQuickItem* scroller = editor->parentItem()->parentItem();
        scroller->setProperty("contentY", std::max<qreal>(0, rectangle(shownAt(from)).top() - 40));
        QQuickWindow* window = panel.hostingView()->window();
        const auto point = [&](int position) {
            const QRectF r = rectangle(shownAt(position));
            return editor->mapToScene(QPointF(r.left() + 0.5, r.center().y())).toPoint();
        };
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, point(from));
        QTest::mouseMove(window, point((from + to) / 2));
        QTest::mouseMove(window, point(to));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, point(to));
        QCOMPARE(editor->property("selectionStart").toInt(), shownAt(from));
        QCOMPARE(editor->property("selectionEnd").toInt(), shownAt(to));

        QCOMPARE(selectionAsOthersSeeIt(u"primary"_s), note.mid(from, to - from));
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(selectionAsOthersSeeIt(u"clipboard"_s), note.mid(from, to - from));
    }

    // A long note of one line opens at its end while the rest of it still goes into the editor, stays there as the
    // rest goes in, and keys typed then land at its end.
    void aLongNoteOpensAtItsEnd() {
        NotesOnDisk stores;
        NotesManager& notes = stores.notes;
        QString note;
        while (note.size() < 400000)
            note += u"\u0645\u0631\u062D\u0628\u0627 \u4E2D\u6587\u6587\u672C abc 42 "_s;
        note += u"the end"_s;
        notes.updateBody(note, notes.notes().first().id);
        ShownPanel shown(stores.clock, stores.clipboard, notes, &stores.noteClipboard);
        DropdownPanel& panel = shown.panel;
        QQuickItem* editor = nullptr;
        openNoteEditor(panel, editor);
        if (QTest::currentTestFailed())
            return;
        const QQuickItem* flickable = editor->parentItem()->parentItem();
        const auto caretInView = [editor, flickable] {
            const QRectF caret = editor->property("cursorRectangle").toRectF();
            const qreal top = flickable->property("contentY").toReal();
            return caret.top() >= top - 1 && caret.bottom() <= top + flickable->height() + 1;
        };
        const auto whole = [editor] { return editor->property("length").toInt() >= 400000; };
        QVERIFY(!whole());
        QTRY_VERIFY_WITH_TIMEOUT(caretInView(), 5000);
        QVERIFY(!whole());
        snapWindow(*panel.hostingView()->window(), u"long-note-while-loading"_s);
        // Real keys, typed as soon as the end shows: the store has the whole note with them at once.
        QVERIFY(xdotool({u"type"_s, u"A?"_s}));
        QTRY_COMPARE_WITH_TIMEOUT(notes.notes().first().body, note + u"A?"_s, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 20000);
        QVERIFY(caretInView());
        NoteEditorAdapter* adapter = nullptr;
        for (QQuickItem* holder = editor; holder && !adapter; holder = holder->parentItem())
            adapter = holder->findChild<NoteEditorAdapter*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(adapter->editorText(), note + u"A?"_s);
        snapWindow(*panel.hostingView()->window(), u"long-note-loaded"_s);

        QVERIFY(xdotool({u"type"_s, u"!"_s}));
        QTRY_COMPARE_WITH_TIMEOUT(notes.notes().first().body, note + u"A?!"_s, 5000);
        QVERIFY(caretInView());
        // Letters typed in a row are one step to undo, as they would be had the note been in before the first.
        QVERIFY(xdotool({u"key"_s, u"ctrl+z"_s}));
        QTRY_COMPARE_WITH_TIMEOUT(notes.notes().first().body, note, 5000);

        // Scrolled to the top, the pane shows the note's start.
        QQuickItem* scroller = editor->parentItem()->parentItem();
        scroller->setProperty("contentY", 0.0);
        int position = -1;
        QMetaObject::invokeMethod(editor, "positionAt", Q_RETURN_ARG(int, position),
                                  Q_ARG(qreal, editor->property("leftPadding").toReal() + 1),
                                  Q_ARG(qreal, editor->property("topPadding").toReal() + 1));
        snapWindow(*panel.hostingView()->window(), u"long-note-top"_s);
        QVERIFY2(position < 60, qPrintable(QString::number(position)));
        QVERIFY(editor->property("text").toString().startsWith(note.left(200)));
    }
};

QTEST_MAIN(tst_NoteTabDesktop)
#include "tst_NoteTabDesktop.moc"
