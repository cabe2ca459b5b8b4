// Edits made while a long note went in become one step to undo, on a document of their own.
#include "notes/NoteEditSteps.h"

#include "notes/NoteParagraphs.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// The document's text with a line feed between paragraphs, plus one mark per paragraph after the
// first as NoteParagraphs::separatorBefore reports it; the defaulted == compares both, so a right
// text with a wrong mark still fails.
struct Form {
    QString text;
    QList<char16_t> marks;
    bool operator==(const Form&) const = default;
};

// Walks the blocks in order and adds a line feed and a mark only before each block after the
// first, so marks holds blockCount - 1 entries: "ab\ncd\nef" in three blocks gives two.
Form formOf(const QTextDocument& document) {
    Form form;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            form.text += u'\n';
            form.marks.append(NoteParagraphs::separatorBefore(block));
        }
        form.text += block.text();
    }
    return form;
}

// Picked up by QCOMPARE to print a Form on failure: the text, " | ", then each mark in hex
// followed by a space, so marks {'\n', '\r'} print as "a d ".
char* toString(const Form& form) {
    QString marks;
    for (const char16_t mark : form.marks)
        marks += QString::number(int(mark), 16) + u' ';
    return QTest::toString(form.text + u" | "_s + marks);
}

} // namespace

class tst_NoteEditSteps : public QObject {
    Q_OBJECT
private slots:
    void editsBecomeOneStep_data() {
        QTest::addColumn<QString>("was");
        QTest::addColumn<QList<char16_t>>("wasMarks");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QList<char16_t>>("nowMarks");
        QTest::newRow("letters typed in the middle") << u"head\nabc\ndef"_s << QList<char16_t>{u'\n', u'\r'}
                                                     << u"head\nabXYc\ndef"_s << QList<char16_t>{u'\n', u'\r'};
        QTest::newRow("a break's mark alone changed")
            << u"ab\ncd\nef"_s << QList<char16_t>{0x2029, u'\n'} << u"ab\ncd\nef"_s << QList<char16_t>{u'\n', u'\n'};
        QTest::newRow("paragraphs joined and one split") << u"one\ntwo\nthree"_s << QList<char16_t>{u'\r', u'\n'}
                                                         << u"onetwo\nth\nree"_s << QList<char16_t>{u'\n', 0};
        QTest::newRow("an emoji changed for one of the same high half")
            << u"x\U0001F600y"_s << QList<char16_t>{} << u"x\U0001F601y"_s << QList<char16_t>{};
    }

    void editsBecomeOneStep() {
        QFETCH(QString, was);
        QFETCH(QList<char16_t>, wasMarks);
        QFETCH(QString, now);
        QFETCH(QList<char16_t>, nowMarks);
        QTextDocument document;
        // What the user made, with no step to undo yet; the first paragraph stands for the text before the edits.
        document.setUndoRedoEnabled(false);
        // Undo is off while the starting text goes in, so the one step undo can later reach is the
        // one makeOneStep records.
        NoteEditSteps::replaceStretch(document, 0, 0, now, nowMarks);
        document.setUndoRedoEnabled(true);
        QCOMPARE(formOf(document), (Form{now, nowMarks}));

        // After this the document must still read `now`, and one undo must bring back `was` with
        // its marks, with nothing left to undo.
        NoteEditSteps::makeOneStep(document, 0, was, wasMarks, now, nowMarks);
        QCOMPARE(formOf(document), (Form{now, nowMarks}));
        document.undo();
        QCOMPARE(formOf(document), (Form{was, wasMarks}));
        QVERIFY(!document.isUndoAvailable());
        document.redo();
        QCOMPARE(formOf(document), (Form{now, nowMarks}));
    }
};

QTEST_MAIN(tst_NoteEditSteps)
#include "tst_NoteEditSteps.moc"
