// List editing as functions of the text and the caret: Return's continuation and the formatting buttons' markers.
#include "notes/NoteEditing.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "|" marks the caret in a case's text.
QPair<QString, qsizetype> withCaret(const QString& marked) {
    // Takes the first '|' as the caret and removes it: "ab|c" gives ("abc", 2).
    const qsizetype caret = marked.indexOf(u'|');
    return {QString(marked).remove(caret, 1), caret};
}

} // namespace

class tst_NoteEditing : public QObject {
    Q_OBJECT
private slots:
    void lineRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("line");
        QTest::newRow("one line") << u"abc"_s << 1 << u"abc"_s;
        QTest::newRow("terminator belongs to its line") << u"ab\ncd"_s << 2 << u"ab\n"_s;
        QTest::newRow("just past a terminator is the next line") << u"ab\ncd"_s << 3 << u"cd"_s;
        QTest::newRow("CRLF is one terminator, at its CR") << u"ab\r\ncd"_s << 2 << u"ab\r\n"_s;
        QTest::newRow("CRLF is one terminator, at its LF") << u"ab\r\ncd"_s << 3 << u"ab\r\n"_s;
        QTest::newRow("after CRLF") << u"ab\r\ncd"_s << 4 << u"cd"_s;
        QTest::newRow("line separator") << u"ab\u2028cd"_s << 4 << u"cd"_s;
        QTest::newRow("paragraph separator") << u"ab\u2029cd"_s << 1 << u"ab\u2029"_s;
        QTest::newRow("end after a terminator is an empty line") << u"ab\n"_s << 3 << u""_s;
        QTest::newRow("position past the end is clamped") << u"ab\ncd"_s << 99 << u"cd"_s;
        QTest::newRow("empty text") << u""_s << 0 << u""_s;
    }

    void lineRange() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, line);
        const NoteEditing::LineRange range = NoteEditing::lineRange(text, position);
        // The range is a start and a length in `text`; comparing the slice checks both at once,
        // including whether the terminator is counted.
        QCOMPARE(text.mid(range.start, range.length), line);
    }

    void listContinuationPrefix_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix"); // "none" for no prefix
        QTest::newRow("bullet") << u"\u2022 milk|"_s << u"\u2022 "_s;
        QTest::newRow("indented box keeps its indentation") << u"  \u2610 call|"_s << u"  \u2610 "_s;
        QTest::newRow("tab indentation") << u"\t- item|"_s << u"\t- "_s;
        QTest::newRow("done item continues with a ticked box") << u"\u2611 done|"_s << u"\u2611 "_s;
        QTest::newRow("bracketed box continues with a dash") << u"- [ ] task|"_s << u"- "_s;
        QTest::newRow("marker alone continues the list") << u"\u2022 |"_s << u"\u2022 "_s;
        QTest::newRow("indentation alone is not carried") << u"  plain|"_s << u"none"_s;
        QTest::newRow("bullet without its space") << u"\u2022item|"_s << u"none"_s;
        QTest::newRow("caret at a line start looks at the line above") << u"\u2022 a\n|b"_s << u"\u2022 "_s;
        QTest::newRow("caret mid-line uses its line") << u"plain\n\u2610 to|do"_s << u"\u2610 "_s;
        QTest::newRow("CRLF line ends") << u"\u2022 a\r\n|"_s << u"\u2022 "_s;
        QTest::newRow("line separator") << u"x\u2028\u2022 a|"_s << u"\u2022 "_s;
        QTest::newRow("caret at the very start") << u"|\u2022 a"_s << u"\u2022 "_s;
        QTest::newRow("empty note") << u"|"_s << u"none"_s;
    }

    void listContinuationPrefix() {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        const auto [plain, caret] = withCaret(text);
        // The result is optional; value_or turns "no prefix" into the "none" the rows use.
        const auto result = NoteEditing::listContinuationPrefix(plain, caret);
        QCOMPARE(result.value_or(u"none"_s), prefix);
    }

    void applyLineMarker_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("result"); // "|" marks the caret afterwards; "unchanged" for no insertion
        const QString bullet = NoteEditing::bulletMarker;
        const QString box = NoteEditing::checklistMarker;
        QTest::newRow("after the indentation, caret moves by two")
            << u"  buy |bread"_s << bullet << u"  \u2022 buy |bread"_s;
        // The caret moves by the marker's length from where it was, wherever the marker went.
        QTest::newRow("caret at line start") << u"|  buy bread"_s << bullet << u"  |\u2022 buy bread"_s;
        QTest::newRow("same marker already there") << u"\u2022 it|em"_s << bullet << u"unchanged"_s;
        QTest::newRow("other marker stays behind the new one") << u"\u2022 it|em"_s << box << u"\u2610 \u2022 it|em"_s;
        QTest::newRow("line of only a bullet gets a second one") << u"\u2022 |"_s << bullet << u"\u2022 \u2022 |"_s;
        QTest::newRow("empty note") << u"|"_s << box << u"\u2610 |"_s;
        QTest::newRow("second line only") << u"one\ntw|o"_s << bullet << u"one\n\u2022 tw|o"_s;
        QTest::newRow("CRLF: the caret's line") << u"one\r\n|two"_s << bullet << u"one\r\n\u2022 |two"_s;
        QTest::newRow("line separator") << u"one\u2028tw|o"_s << box << u"one\u2028\u2610 tw|o"_s;
    }

    void applyLineMarker() {
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(QString, result);
        const auto [plain, caret] = withCaret(text);
        // The result gives where the marker goes and where the caret ends up, or nothing when the
        // marker is already at the line's start.
        const auto insertion = NoteEditing::applyLineMarker(plain, caret, marker);
        if (result == u"unchanged"_s) {
            QVERIFY(!insertion);
            return;
        }
        QVERIFY(insertion);
        QString after = plain;
        // The marker goes in first because the returned caret counts in the text after the
        // insertion: "  buy |bread" has caret 6, the marker goes at 2, after the indentation, and
        // the caret is 8.
        after.insert(insertion->position, marker);
        after.insert(insertion->caret, u'|');
        QCOMPARE(after, result);
    }

    // Where the editor cuts a long line for display: at most `longest` units a piece, where a line may wrap when it
    // can, never inside a character, and lines of any break counted apart.
    void displayCuts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("cuts");
        QTest::newRow("short lines") << u"word "_s.repeated(2) + u"\n"_s + QString(9, u'x') << QList<qsizetype>{};
        // Five "abcd " make 25 units; each piece ends right after a space at 10 and 20, and the
        // last five units stay as they are.
        QTest::newRow("after the last space that fits") << u"abcd "_s.repeated(5) << QList<qsizetype>{10, 20};
        QTest::newRow("no space: between characters") << QString(25, u'x') << QList<qsizetype>{10, 20};
        // The only space is at index 2; cutting there would leave a piece of 3, so the cuts fall
        // every 10 units as with no space.
        QTest::newRow("a space only early in the piece does not count")
            << u"ab "_s + QString(20, u'x') << QList<qsizetype>{10, 20};
        // Each sequence is five UTF-16 units (two surrogate pairs and a joiner), so the cuts at 10
        // and 20 fall between sequences.
        QTest::newRow("emoji sequences stay whole")
            << QStringLiteral("\U0001F468\u200D\U0001F469").repeated(5) << QList<qsizetype>{10, 20};
        // The 'e' at index 9 carries two marks up to index 11; a cut at 10 would part them, so the
        // first piece stops at 9 and the next runs 10 units to 19.
        QTest::newRow("a letter with its marks stays whole")
            << QString(9, u'a') + u"e\u0301\u0323"_s + QString(9, u'b') << QList<qsizetype>{9, 19};
        // Each line is 9 units, under the limit of 10, so nothing is cut once \r, \n and both
        // separators each end a line.
        QTest::newRow("every kind of break ends a line")
            << QString(9, u'x') + u"\r"_s + QString(9, u'x') + u"\u2029"_s + QString(9, u'x') + u"\n"_s +
                   QString(9, u'x') + u"\u2028"_s + QString(9, u'x')
            << QList<qsizetype>{};
        QTest::newRow("a next-line character does not")
            << QString(9, u'x') + u"\u0085"_s + QString(9, u'x') << QList<qsizetype>{10};
        // A line of exactly 10 units is not cut: the limit counts as a fit.
        QTest::newRow("exactly as long as a piece") << QString(10, u'x') << QList<qsizetype>{};
    }

    void displayCuts() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, cuts);
        // A limit of 10 units keeps the rows short while still showing each kind of cut.
        QCOMPARE(NoteEditing::displayCuts(text, 10), cuts);
    }

    // Pressing a button twice: the second request finds the marker there.
    void secondPressInsertsNothing() {
        QString text = u"plain"_s;
        // On "plain" with the caret at 5 the marker goes at 0 and the caret moves to 7; the second
        // call uses that caret on the changed text.
        const auto first = NoteEditing::applyLineMarker(text, 5, NoteEditing::bulletMarker);
        QVERIFY(first);
        text.insert(first->position, NoteEditing::bulletMarker);
        QVERIFY(!NoteEditing::applyLineMarker(text, first->caret, NoteEditing::bulletMarker));
    }
};

// Only functions on strings are tested here, so no application object is made.
QTEST_APPLESS_MAIN(tst_NoteEditing)
#include "tst_NoteEditing.moc"
