// The note editor's bridge between a real TextArea and the store: text written in and reported out, focus and
// formatting requests served once, list continuation, and a change made elsewhere while the user types.
#include "notes/NoteEditorAdapter.h"

#include "frame/QmlModule.h"
#include "notes/NoteClipboard.h"
#include "notes/NoteEditing.h"

#include "FakePasteboard.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace {

// The store stands in as `modelText`: every reported edit is stored at once unless `echo` is off.
const QByteArray editorQml = R"(
import QtQuick
import QtQuick.Controls
import Stowly
Item {
    width: 300; height: 200
    property string modelText
    property string request
    property string actionId
    property string marker: "\u2022 "
    property bool echo: true
    property alias area: area
    property alias adapter: adapter
    TextArea {
        id: area
        anchors.fill: parent
        textFormat: TextEdit.PlainText
        Keys.onReturnPressed: event => { adapter.insertNewline(); event.accepted = true }
    }
    TextInput { id: elsewhere; objectName: "elsewhere"; y: 190; width: 100; height: 10 }
    NoteEditorAdapter {
        id: adapter
        editor: area
        text: modelText
        focusRequest: request
        actionID: actionId
        actionMarker: marker
        onEdited: text => { if (echo) modelText = text }
    }
}
)";

// The clipboard the editors paste from and copy to.
FakePasteboard& pasteboard() {
    static FakePasteboard fake;
    return fake;
}

NoteClipboard& noteClipboard() {
    static NoteClipboard clipboard(pasteboard());
    return clipboard;
}

struct Editor {
    QQuickView view;
    QQuickItem* root = nullptr;
    QQuickItem* area = nullptr;
    NoteEditorAdapter* adapter = nullptr;
    std::unique_ptr<QSignalSpy> edits;
    std::unique_ptr<QSignalSpy> began;

    explicit Editor(const QVariantMap& initial) {
        view.setInitialProperties(initial);
        QQmlComponent component(view.engine());
        component.setData(editorQml, QUrl());
        if (component.isError())
            qFatal("%s", qPrintable(component.errorString()));
        root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial));
        view.setContent(QUrl(), &component, root);
        area = qvariant_cast<QQuickItem*>(root->property("area"));
        adapter = qvariant_cast<NoteEditorAdapter*>(root->property("adapter"));
        adapter->setClipboard(&noteClipboard());
        edits = std::make_unique<QSignalSpy>(adapter, &NoteEditorAdapter::edited);
        began = std::make_unique<QSignalSpy>(adapter, &NoteEditorAdapter::beganEditing);
        view.show();
        view.requestActivate();
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("the editor's window did not become active");
    }
    QString text() const { return area->property("text").toString(); }
    int caret() const { return area->property("cursorPosition").toInt(); }
    void setCaret(int position) { area->setProperty("cursorPosition", position); }
    // The deferred work of the last update runs.
    void settle() { QCoreApplication::processEvents(); }
    void type(const char* keys) {
        for (const char* c = keys; *c; ++c)
            QTest::keyClick(&view, *c);
    }
};

} // namespace

class tst_NoteEditorAdapter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerStowlyQmlModule(); }

    void newEditorTakesTheFocusButNoEarlierFormatting() {
        Editor e({{"modelText", u"\u2022 milk"_s}, {"request", u"f1"_s}, {"actionId", u"a1"_s}});
        QCOMPARE(e.text(), u"\u2022 milk"_s);
        e.settle();
        QVERIFY(e.area->hasActiveFocus());
        QCOMPARE(e.caret(), 6);
        // The formatting request made before this editor existed is not applied.
        QCOMPARE(e.text(), u"\u2022 milk"_s);
        QCOMPARE(e.edits->count(), 0);
    }

    void eachRequestIsServedOnce() {
        Editor e({{"modelText", u"one\ntwo"_s}, {"request", u"f1"_s}});
        e.settle();
        QQuickItem* elsewhere = e.root->findChild<QQuickItem*>("elsewhere");
        elsewhere->forceActiveFocus();
        // The same request again is no new request.
        e.root->setProperty("request", u"f1"_s);
        e.settle();
        QVERIFY(!e.area->hasActiveFocus());
        e.root->setProperty("request", u"f2"_s);
        e.settle();
        QVERIFY(e.area->hasActiveFocus());
        QCOMPARE(e.caret(), 7);

        e.setCaret(1);
        e.root->setProperty("actionId", u"a1"_s);
        e.settle();
        QCOMPARE(e.text(), u"\u2022 one\ntwo"_s);
        QCOMPARE(e.caret(), 3);
        QCOMPARE(e.edits->count(), 1);
        QCOMPARE(e.edits->last().at(0).toString(), u"\u2022 one\ntwo"_s);
        // Re-rendering with the same request inserts nothing more; a new one on the other line does.
        e.root->setProperty("marker", u"\u2610 "_s);
        e.settle();
        QCOMPARE(e.edits->count(), 1);
        e.setCaret(8);
        e.root->setProperty("actionId", u"a2"_s);
        e.settle();
        QCOMPARE(e.text(), u"\u2022 one\n\u2610 two"_s);
    }

    void anInsertedMarkerIsUndone() {
        Editor e({{"modelText", u"buy bread"_s}, {"request", u"f1"_s}});
        e.settle();
        e.root->setProperty("actionId", u"a1"_s);
        e.settle();
        QCOMPARE(e.text(), u"\u2022 buy bread"_s);
        QMetaObject::invokeMethod(e.area, "undo");
        QCOMPARE(e.text(), u"buy bread"_s);
        // The undo is an edit like any other: the store hears of it.
        QCOMPARE(e.root->property("modelText").toString(), u"buy bread"_s);
    }

    void typingIsReportedAndNotWrittenBack() {
        Editor e({{"modelText", u"ab"_s}, {"request", u"f1"_s}});
        e.settle();
        e.setCaret(1);
        e.type("xy");
        QCOMPARE(e.text(), u"axyb"_s);
        QCOMPARE(e.edits->count(), 2);
        QCOMPARE(e.edits->at(0).at(0).toString(), u"axb"_s);
        QCOMPARE(e.edits->at(1).at(0).toString(), u"axyb"_s);
        QCOMPARE(e.caret(), 3);
        // Begins editing once per stay in the editor.
        QCOMPARE(e.began->count(), 1);
        e.root->findChild<QQuickItem*>("elsewhere")->forceActiveFocus();
        e.area->forceActiveFocus();
        e.type("z");
        QCOMPARE(e.began->count(), 2);
    }

    void storeChangeShowsWhileNotFocused() {
        Editor e({{"modelText", u"\u2022 h"_s}});
        e.settle();
        QVERIFY(!e.area->hasActiveFocus());
        e.root->setProperty("modelText", u"\u2022 hey"_s);
        QCOMPARE(e.text(), u"\u2022 hey"_s);
        // Text written by the update does not report back.
        QCOMPARE(e.edits->count(), 0);
    }

    // A transcript stored on the note while its editor has the focus shows at once, so the next key sends the text
    // with the transcript in it and never a stale copy that would erase it.
    void changeFromElsewhereShowsWhileFocused() {
        Editor e({{"modelText", u"Voice Note"_s}, {"request", u"f1"_s}});
        e.settle();
        QVERIFY(e.area->hasActiveFocus());
        e.type("!");
        QCOMPARE(e.root->property("modelText").toString(), u"Voice Note!"_s);

        e.root->setProperty("modelText", u"Voice Note!\n\nBuy milk."_s);
        QCOMPARE(e.text(), u"Voice Note!\n\nBuy milk."_s);
        QCOMPARE(e.caret(), 11);
        QCOMPARE(e.edits->count(), 1);
        e.type("?");
        QCOMPARE(e.root->property("modelText").toString(), u"Voice Note!?\n\nBuy milk."_s);

        // A shorter text from elsewhere clamps the caret to its end.
        e.setCaret(e.text().size());
        e.root->setProperty("modelText", u"Voice"_s);
        QCOMPARE(e.text(), u"Voice"_s);
        QCOMPARE(e.caret(), 5);
    }

    // The store not taking an edit (its note deleted) leaves the user's typing alone.
    void storeLaggingBehindTypingIsNotWrittenBack() {
        Editor e({{"modelText", u"ab"_s}, {"request", u"f1"_s}});
        e.settle();
        e.root->setProperty("echo", false);
        e.type("c");
        e.root->setProperty("modelText", u"ab"_s);
        QCOMPARE(e.text(), u"abc"_s);
    }

    void returnContinuesTheList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::newRow("bullet") << u"\u2022 milk"_s << 6 << u"\u2022 milk\n\u2022 "_s;
        QTest::newRow("plain line") << u"  plain"_s << 7 << u"  plain\n"_s;
        QTest::newRow("start of the line under a bullet") << u"\u2022 a\nb"_s << 4 << u"\u2022 a\n\n\u2022 b"_s;
        QTest::newRow("empty note") << u""_s << 0 << u"\n"_s;
    }

    void returnContinuesTheList() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, result);
        Editor e({{"modelText", text}, {"request", u"f1"_s}});
        e.settle();
        e.setCaret(caret);
        QTest::keyClick(&e.view, Qt::Key_Return);
        QCOMPARE(e.text(), result);
        QCOMPARE(e.edits->last().at(0).toString(), result);
        QCOMPARE(e.root->property("modelText").toString(), result);
    }

    void returnReplacesTheSelection() {
        Editor e({{"modelText", u"\u2022 milk and eggs"_s}, {"request", u"f1"_s}});
        e.settle();
        QMetaObject::invokeMethod(e.area, "select", Q_ARG(int, 6), Q_ARG(int, 10));
        QTest::keyClick(&e.view, Qt::Key_Return);
        QCOMPARE(e.text(), u"\u2022 milk\n\u2022  eggs"_s);
    }

    // The document keeps only that a paragraph ends, and its plain text turns no-break spaces into spaces: a note with
    // carriage returns or such characters came back changed from the first key typed into it.
    void textComesBackUnitForUnit_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("carriage returns, no-break spaces, separators")
            << QStringLiteral("a\r\nb\u00A0c\u2029d\u2028e\rf\u0085g\n");
        QTest::newRow("a line far longer than a paragraph") << u"word "_s.repeated(2400);
        QTest::newRow("long lines of emoji and of right-to-left words, between breaks")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(600) + u"\r\n"_s +
                   QStringLiteral("\u0645\u0631\u062D\u0628\u0627 ").repeated(900) + u"\u2029"_s;
    }

    void textComesBackUnitForUnit() {
        QFETCH(QString, text);
        Editor e({{"modelText", text}, {"request", u"f1"_s}});
        e.settle();
        QCOMPARE(e.edits->count(), 0);
        e.type("x");
        QCOMPARE(e.edits->last().at(0).toString(), text + u'x');
        QTest::keyClick(&e.view, Qt::Key_Backspace);
        QCOMPARE(e.edits->last().at(0).toString(), text);
        QCOMPARE(e.root->property("modelText").toString(), text);
    }

    // A line of a megabyte laid out as one paragraph cost seconds a key; it is shown in pieces, and edited as the one
    // line it is.
    void aLongLineIsShownInPiecesAndEditedAsOneLine() {
        const QString line = u"word "_s.repeated(1000);
        const QList<qsizetype> cuts = NoteEditing::displayCuts(line, NoteEditorAdapter::longestParagraph);
        QCOMPARE(cuts.size(), 2);
        Editor e({{"modelText", line}, {"request", u"f1"_s}});
        e.settle();
        QTextDocument* document = e.area->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        QCOMPARE(document->blockCount(), 3);
        const int secondPiece = document->findBlockByNumber(1).position();
        QCOMPARE(secondPiece, cuts.first() + 1);
        const QString model = line;

        // Backspace at the start of a piece takes the character before the cut, Delete at the end of one the
        // character after it.
        e.setCaret(secondPiece);
        QTest::keyClick(&e.view, Qt::Key_Backspace);
        QString expected = line;
        expected.remove(cuts.first() - 1, 1);
        QCOMPARE(e.root->property("modelText").toString(), expected);
        e.setCaret(document->findBlockByNumber(0).length() - 1);
        QTest::keyClick(&e.view, Qt::Key_Delete);
        expected.remove(cuts.first() - 1, 1);
        QCOMPARE(e.root->property("modelText").toString(), expected);
        QCOMPARE(document->blockCount(), 3);

        // What is copied across a cut is the note's text.
        const int cutAt = document->findBlockByNumber(1).position();
        QMetaObject::invokeMethod(e.area, "select", Q_ARG(int, cutAt - 4), Q_ARG(int, cutAt + 3));
        QTest::keyClick(&e.view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(pasteboard().stringForType(), expected.mid(cutAt - 4, 6));

        // Return inside a piece is a line break of the note's.
        e.setCaret(cutAt + 2);
        QTest::keyClick(&e.view, Qt::Key_Return);
        expected.insert(cutAt + 1, u'\n');
        QCOMPARE(e.root->property("modelText").toString(), expected);
    }

    // The item offers its selection to middle-click pastes as it shows it (cuts and breaks as line feeds, no-break
    // spaces as spaces); what it still offers goes to the primary selection as the note's text, as a copy does. A
    // selection another program has taken, or another text, is left alone.
    void thePrimarySelectionIsTheNotesText_data() {
        QTest::addColumn<bool>("offeredAsShown");
        QTest::addColumn<bool>("stillOwned");
        QTest::newRow("offered as shown") << true << true;
        QTest::newRow("taken by another program") << true << false;
        QTest::newRow("another text offered") << false << true;
    }

    void thePrimarySelectionIsTheNotesText() {
        QFETCH(bool, offeredAsShown);
        QFETCH(bool, stillOwned);
        const QString note = u"a\r\nb\u00A0c\u2029"_s + u"word "_s.repeated(500);
        Editor e({{"modelText", note}});
        e.settle();
        QTextDocument* document = e.area->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        const int end = document->characterCount() - 1;
        QTextCursor all(document);
        all.setPosition(end, QTextCursor::KeepAnchor);
        const QString shown = QTextDocumentFragment(all).toPlainText();
        QVERIFY(shown != note);
        const QString offered = offeredAsShown ? shown : QString(shown.size(), u'x');
        pasteboard().selection = offered;
        if (!stillOwned)
            pasteboard().selection.reset();
        QMetaObject::invokeMethod(e.area, "select", Q_ARG(int, 0), Q_ARG(int, end));
        e.settle();
        const std::optional<QString> expected =
            stillOwned ? std::optional<QString>(offeredAsShown ? note : offered) : std::nullopt;
        QCOMPARE(pasteboard().selection, expected);
        pasteboard().selection.reset();
    }

    // A pasted long line never reaches the layout whole; undo takes the paste and its cuts away together.
    void aPastedLongLineIsCutAndUndoneAsOne() {
        Editor e({{"modelText", u"start "_s}, {"request", u"f1"_s}});
        e.settle();
        const QString pasted = u"log "_s.repeated(2000) + u"\r\nend"_s;
        pasteboard().copyText(pasted);
        e.setCaret(6);
        QTest::keyClick(&e.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.root->property("modelText").toString(), u"start "_s + pasted);
        QTextDocument* document = e.area->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= NoteEditorAdapter::longestParagraph);
        QCOMPARE(e.caret(), document->characterCount() - 1);
        QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.root->property("modelText").toString(), u"start "_s);
        QCOMPARE(document->blockCount(), 1);
        QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e.root->property("modelText").toString(), u"start "_s + pasted);
    }

    // A pasted megabyte went into the item in one turn and froze the program for seconds. A long paste goes in over
    // several turns while the store has the whole note at once; keys typed meanwhile come after it, the item draws
    // only the lines in view, and one undo takes the paste back with the selection it replaced.
    void aLongPasteGoesInOverSeveralTurns_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("pasted");
        // Longer than the most that the first turns after the key can take in.
        QTest::newRow("one long line at the end") << u"start "_s << 6 << 6 << u"log entry "_s.repeated(60000);
        QTest::newRow("short lines with carriage returns, in the middle")
            << u"head\ntail"_s << 4 << 4 << QStringLiteral("\u2022 item\r\n").repeated(75000);
        QTest::newRow("emoji over a selection")
            << u"keep this away"_s << 5 << 10
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ").repeated(67000);
    }

    void aLongPasteGoesInOverSeveralTurns() {
        QFETCH(QString, note);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, pasted);
        QVERIFY(pasted.size() > 590000);
        const QString expected = note.left(anchor) + pasted + note.mid(caret);
        pasteboard().copyText(pasted);
        Editor e({{"modelText", note}, {"request", u"f1"_s}});
        e.settle();
        QMetaObject::invokeMethod(e.area, "select", Q_ARG(int, anchor), Q_ARG(int, caret));
        const int reported = int(e.edits->count());
        QTest::keyClick(&e.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.edits->count(), reported + 1);
        QCOMPARE(e.root->property("modelText").toString(), expected);
        QVERIFY(e.adapter->editorText().size() < expected.size());
        e.type("xy");

        const QString typed = note.left(anchor) + pasted + u"xy"_s + note.mid(caret);
        QTRY_COMPARE_WITH_TIMEOUT(e.adapter->editorText(), typed, 30000);
        QCOMPARE(e.root->property("modelText").toString(), typed);
        QTextDocument* document = e.area->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= NoteEditorAdapter::longestParagraph);
        QVERIFY(e.area->flags().testFlag(QQuickItem::ItemObservesViewport));

        QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.root->property("modelText").toString(), expected);
        QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.adapter->editorText(), note);
        QCOMPARE(e.root->property("modelText").toString(), note);
        QVERIFY(!e.area->flags().testFlag(QQuickItem::ItemObservesViewport));
    }

    // The editor goes away (another note selected) while a long paste is still going in: the store keeps it whole.
    void theEditorGoesWhileALongPasteGoesIn() {
        const QString pasted = u"log entry "_s.repeated(60000);
        pasteboard().copyText(pasted);
        Editor e({{"modelText", u"note "_s}, {"request", u"f1"_s}});
        e.settle();
        QTest::keyClick(&e.view, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(e.adapter->editorText().size() < pasted.size());
        QTest::keyClick(&e.view, Qt::Key_X);
        delete e.area;
        for (int i = 0; i < 5; ++i)
            e.settle();
        QCOMPARE(e.root->property("modelText").toString(), u"note "_s + pasted);
        QCOMPARE(e.edits->count(), 1);
    }

    // One undo takes back one edit of a line shown in pieces, cuts it made included, and one redo brings it back.
    void anEditOfALongLineIsUndoneAtOnce_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("edited");
        // Cut once, after its 2,000th unit: document position 2000 ends the first piece, 2001 starts the second.
        const QString note = u"word "_s.repeated(600);
        const QString pasted = u"pasted "_s.repeated(3) + u"\r\n"_s;
        QTest::newRow("letter at the end") << 3001 << 3001 << int(Qt::Key_X) << 0 << note + u'x';
        QTest::newRow("letter in the middle of a piece")
            << 1000 << 1000 << int(Qt::Key_X) << 0 << note.left(1000) + u'x' + note.mid(1000);
        QTest::newRow("letter at the end of a piece")
            << 2000 << 2000 << int(Qt::Key_X) << 0 << note.left(2000) + u'x' + note.mid(2000);
        QTest::newRow("letter at the start of a piece")
            << 2001 << 2001 << int(Qt::Key_X) << 0 << note.left(2000) + u'x' + note.mid(2000);
        QTest::newRow("backspace at a cut")
            << 2001 << 2001 << int(Qt::Key_Backspace) << 0 << note.left(1999) + note.mid(2000);
        QTest::newRow("paste into a piece")
            << 1000 << 1000 << int(Qt::Key_V) << int(Qt::ControlModifier) << note.left(1000) + pasted + note.mid(1000);
        // Document position 2005 is the note's 2004th unit: the selection takes the cut with it.
        QTest::newRow("letter over a selection across a cut")
            << 1995 << 2005 << int(Qt::Key_X) << 0 << note.left(1995) + u'x' + note.mid(2004);
        QTest::newRow("backspace over a selection across a cut")
            << 1995 << 2005 << int(Qt::Key_Backspace) << 0 << note.left(1995) + note.mid(2004);
    }

    void anEditOfALongLineIsUndoneAtOnce() {
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, edited);
        const QString note = u"word "_s.repeated(600);
        QCOMPARE(NoteEditing::displayCuts(note, NoteEditorAdapter::longestParagraph), QList<qsizetype>{2000});
        pasteboard().copyText(u"pasted "_s.repeated(3) + u"\r\n"_s);
        Editor e({{"modelText", note}, {"request", u"f1"_s}});
        e.settle();
        QTextDocument* document = e.area->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        QMetaObject::invokeMethod(e.area, "select", Q_ARG(int, anchor), Q_ARG(int, caret));
        QTest::keyClick(&e.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(e.root->property("modelText").toString(), edited);

        QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.adapter->editorText(), note);
        QCOMPARE(e.root->property("modelText").toString(), note);
        QCOMPARE(e.edits->last().at(0).toString(), note);

        QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e.adapter->editorText(), edited);
        QCOMPARE(e.root->property("modelText").toString(), edited);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= NoteEditorAdapter::longestParagraph);
    }

    // Every paragraph of the item's document costs each change and each frame a little, however short: a note of
    // 200,000 short lines took minutes to paste. Short lines share a paragraph, however they came in; a line with a
    // right-to-left letter keeps its own, which gives it its direction. They are still edited and undone as lines.
    void manyShortLinesShareParagraphs_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("pasted");
        QString list;
        for (int i = 0; i < 20000; ++i)
            list += u"\u2022 item %1\n"_s.arg(i);
        QTest::newRow("written into the item") << list << false;
        QTest::newRow("pasted") << list << true;
        QTest::newRow("right-to-left lines among them")
            << (u"- left\n"_s.repeated(100) + u"\u05E9\u05DC\u05D5\u05DD\n"_s).repeated(300) << true;
    }

    void manyShortLinesShareParagraphs() {
        QFETCH(QString, lines);
        QFETCH(bool, pasted);
        pasteboard().copyText(lines);
        Editor e({{"modelText", pasted ? u"start\n"_s : lines}, {"request", u"f1"_s}});
        e.settle();
        QString expected = lines;
        if (pasted) {
            expected.prepend(u"start\n"_s);
            QTest::keyClick(&e.view, Qt::Key_V, Qt::ControlModifier);
        }
        QTRY_COMPARE_WITH_TIMEOUT(e.adapter->editorText(), expected, 30000);
        QTextDocument* document = e.area->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        QVERIFY2(document->blockCount() < expected.size() / 200, qPrintable(QString::number(document->blockCount())));
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            QVERIFY(text.size() <= NoteEditorAdapter::longestParagraph);
            if (text.contains(u'\u05E9'))
                QVERIFY(!text.contains(QChar::LineSeparator));
        }

        // Return with a letter and Backspace after it at the start of a line in the middle, and Backspace at the
        // start of a line nearer the start, which joins it to the line before; then undone.
        const int middle = int(expected.indexOf(u'\n', expected.size() / 2)) + 1;
        const QString prefix = NoteEditing::listContinuationPrefix(expected, middle).value_or(QString());
        e.setCaret(middle);
        QTest::keyClick(&e.view, Qt::Key_Return);
        e.type("x");
        QTest::keyClick(&e.view, Qt::Key_Backspace);
        const int joined = int(expected.indexOf(u'\n', expected.size() / 4)) + 1;
        e.setCaret(joined);
        QTest::keyClick(&e.view, Qt::Key_Backspace);
        QString edited = expected;
        edited.insert(middle, u'\n' + prefix).remove(joined - 1, 1);
        QCOMPARE(e.root->property("modelText").toString(), edited);
        QCOMPARE(e.adapter->editorText(), edited);
        for (int i = 0; i < 6 && e.root->property("modelText").toString() != expected; ++i)
            QTest::keyClick(&e.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.root->property("modelText").toString(), expected);
        QCOMPARE(e.text(), QString(expected).replace(u'\u00A0', u' '));
    }

    // The editor goes away (another note selected) before its deferred focus and marker run.
    // A long note reaches a new editor on the next turn of the event loop. A key that comes first still edits the
    // whole note, and the store never hears of the editor's empty or partial text.
    void aLongNoteEditedBeforeItIsShown_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::newRow("letter") << int(Qt::Key_X) << int(Qt::NoModifier) << u"x"_s;
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << u"\n"_s;
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << u"clip\r\nboard"_s;
    }

    void aLongNoteEditedBeforeItIsShown() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        const QString note = u"word "_s.repeated(5000) + u"\r\n\u00A0"_s + u"mot "_s.repeated(5000) + u"\u2029end"_s;
        QVERIFY(note.size() > NoteEditorAdapter::writtenWhenSized);
        pasteboard().copyText(u"clip\r\nboard"_s);
        // A window already up, as the panel is when another note is selected.
        QQuickView view;
        view.show();
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QQmlComponent component(view.engine());
        component.setData(editorQml, QUrl());
        std::unique_ptr<QQuickItem> root(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"modelText", note}})));
        QVERIFY(root);
        root->setParentItem(view.contentItem());
        auto* area = qvariant_cast<QQuickItem*>(root->property("area"));
        auto* adapter = qvariant_cast<NoteEditorAdapter*>(root->property("adapter"));
        adapter->setClipboard(&noteClipboard());
        QSignalSpy edits(adapter, &NoteEditorAdapter::edited);
        area->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.last().at(0).toString(), typed + note);
        QCoreApplication::processEvents();
        QCOMPARE(edits.count(), 1);
        QCOMPARE(adapter->editorText(), typed + note);
        QCOMPARE(root->property("modelText").toString(), typed + note);
        // Undo takes the edit back, never the note's text: the editor does not start empty.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(adapter->editorText(), note);
        QCOMPARE(root->property("modelText").toString(), note);
    }

    // Left alone, the new editor shows the long note once the loop has turned a few times, and reports nothing.
    void aLongNoteIsShownUnchanged() {
        const QString note =
            (u"\u0645\u0631\u062D\u0628\u0627 "_s + u"\u6F22\u5B57"_s.repeated(40)).repeated(600) + u"\r"_s;
        QVERIFY(note.size() > NoteEditorAdapter::writtenWhenSized);
        Editor e({{"modelText", note}, {"request", u"f1"_s}});
        e.settle();
        QVERIFY(e.area->hasActiveFocus());
        QTRY_COMPARE(e.adapter->editorText(), note);
        QCOMPARE(e.edits->count(), 0);
        e.type("x");
        QCOMPARE(e.edits->last().at(0).toString(), note + u'x');
    }

    // The store's text changes while a long note is being readied for a new editor: the editor shows the new text
    // and reports nothing of its own.
    void aLongNoteChangesBeforeItIsShown() {
        const QString note = u"word "_s.repeated(10000);
        Editor e({{"modelText", note}, {"request", u"f1"_s}});
        e.root->setProperty("modelText", u"heading\n"_s + note);
        QTRY_COMPARE(e.adapter->editorText(), u"heading\n"_s + note);
        QCOMPARE(e.edits->count(), 0);
    }

    void deferredWorkAfterTheEditorIsGone() {
        Editor e({{"modelText", u"text"_s}});
        e.settle();
        e.root->setProperty("request", u"f1"_s);
        e.root->setProperty("actionId", u"a1"_s);
        delete e.area;
        e.settle();
        QVERIFY(!e.adapter->editor());
        // And once the adapter has gone too.
        // And while a long note's form is being made.
        const QString note = u"word "_s.repeated(10000);
        Editor g({{"modelText", note}, {"request", u"f1"_s}});
        delete g.area;
        e.settle();
        QTest::qWait(50);
        QVERIFY(!g.adapter->editor());
        Editor f({{"modelText", u"text"_s}});
        f.settle();
        f.root->setProperty("request", u"f2"_s);
        f.root->setProperty("actionId", u"a2"_s);
        delete f.adapter;
        f.settle();
        QCOMPARE(f.text(), u"text"_s);
        QVERIFY(!f.area->hasActiveFocus());
    }
};

QTEST_MAIN(tst_NoteEditorAdapter)
#include "tst_NoteEditorAdapter.moc"
