/*
 * Data-driven QtTest checks for the transcript formatter. They cover `formatTranscript` with smart
 * formatting off and on, the sentence-range helpers, splitting off trailing punctuation, the
 * last-sentence edits, `applySpokenCommands` and `makeRegularExpression`. Each `_data` slot fills
 * a table whose rows QtTest feeds one at a time to the slot of the same name without the suffix,
 * which reads them with `QFETCH`. Column names and types must therefore match exactly between the
 * two. The only shared state is the constant `kSmile`, used wherever UTF-16 unit counting matters.
 */
#include "dictation/TranscriptFormatter.h"

#include <QTest>

// Registers `TextRange` with Qt's meta-type system so it can serve as a column type in `addColumn`
// and `QFETCH`; without it those templates do not compile.
Q_DECLARE_METATYPE(TextRange)

namespace {
// Makes ranges count UTF-16 units rather than characters. For example, `kSmile + " ok"` spans 2 +
// 1 + 2 = 5 units.
const QString kSmile = QStringLiteral("\U0001F642"); // outside the Basic Multilingual Plane: two UTF-16 units
}

class tst_TranscriptFormatter : public QObject {
    Q_OBJECT
private slots:
    // Both modes convert CRLF to LF and trim the ends. Only plain mode keeps fillers and spoken
    // words such as "comma" as they are.
    void plainModeNormalisesAndTrims_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("smart");
        QTest::addColumn<QString>("formatted");
        // The trailing CRLF is trimmed away entirely, so the output ends with "Line two" and has
        // no final line feed.
        QTest::newRow("crlf plain") << "Line one\r\nLine two\r\n" << false << "Line one\nLine two";
        QTest::newRow("crlf smart") << "Line one\r\nLine two" << true << "Line one\nLine two";
        QTest::newRow("padded") << "  Hello  " << false << "Hello";
        QTest::newRow("plain keeps fillers and words")
            << " um two and three comma x " << false << "um two and three comma x";
        QTest::newRow("blank plain") << " \n\t \r\n" << false << "";
        QTest::newRow("blank smart") << " \n\t \r\n" << true << "";
        QTest::newRow("empty") << "" << true << "";
        // In smart mode the filler goes, and the command "scratch that" removes itself along with
        // the (absent) earlier sentence, leaving nothing.
        QTest::newRow("only a filler and a command") << "Um, scratch that." << true << "";
    }
    void plainModeNormalisesAndTrims() {
        QFETCH(QString, input);
        QFETCH(bool, smart);
        QFETCH(QString, formatted);
        // Smart mode is switched by the second argument; the result carries both the edited text
        // and the untouched input.
        const FormattedTranscript result = formatTranscript(input, smart);
        QCOMPARE(result.formatted, formatted);
        QCOMPARE(result.raw, input); // never normalised, not even the line ends
    }

    // Every smart stage, through the whole pipeline, with the cases worth pinning down.
    void smartFormatting_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("formatted");

        // fillers
        QTest::newRow("filler with comma") << "Um, I think so."
                                           << "I think so.";
        QTest::newRow("repeated letter") << "So uhh the plan"
                                         << "So the plan";
        QTest::newRow("lone filler stays") << "uh"
                                           << "uh";
        QTest::newRow("filler at the end stays") << "I think so uh"
                                                 << "I think so uh";
        QTest::newRow("any case, several") << "UMMM, ERMM well Uh yes"
                                           << "well yes";
        // The separate "uh" is removed while "drum" keeps its "um" ending, because a filler must
        // be a whole word.
        QTest::newRow("inside a word stays") << "The drum uh rolls"
                                             << "The drum rolls";
        QTest::newRow("umbrella stays") << "An umbrella"
                                        << "An umbrella";
        // "4um" stays because a digit and a letter are both word characters, so no word boundary
        // precedes "um".
        QTest::newRow("after a digit stays") << "Room 4um here"
                                             << "Room 4um here";
        QTest::newRow("filler before a line end") << "um\nyes"
                                                  << "yes";
        // U+0085 (next line) counts as white space after the filler, just as the line feed in the
        // row above.
        QTest::newRow("next line as white space") << "um\u0085yes"
                                                  << "yes";

        // number words, judged sentence by sentence
        QTest::newRow("two numbers") << "I want two apples and three pears."
                                     << "I want 2 apples and 3 pears.";
        QTest::newRow("one number stays a word") << "I have one dog."
                                                 << "I have one dog.";
        QTest::newRow("tens") << "Twenty one and twenty two."
                              << "21 and 22.";
        QTest::newRow("tens any case") << "Twenty Nine and TEN"
                                       << "29 and 10";
        // "twenty one" holds two number words, so it qualifies and the pair merges into one
        // number, 21.
        QTest::newRow("tens alone count as two") << "twenty one"
                                                 << "21";
        QTest::newRow("per sentence") << "I have one dog. And two cats."
                                      << "I have one dog. And two cats.";
        QTest::newRow("sentence starting outside the BMP")
            << kSmile + " I have two cats and three dogs." << kSmile + " I have 2 cats and 3 dogs.";
        // "seventeen" must give 17, not "7teen", so longer words are matched before shorter words
        // that are their prefixes.
        QTest::newRow("longest word first") << "seventeen or seven"
                                            << "17 or 7";
        // The "one" inside "Someone" is not counted, leaving a single number word, so nothing
        // changes.
        QTest::newRow("whole words only") << "Someone has two and nobody"
                                          << "Someone has two and nobody";
        QTest::newRow("twenty alone") << "twenty or zero"
                                      << "20 or 0";
        // "?" ends the first sentence, so "One" stands alone and stays a word, while the second
        // sentence has two.
        QTest::newRow("question ends a sentence") << "One? Two and three!"
                                                  << "One? 2 and 3!";

        // spoken commands
        QTest::newRow("new line") << "Hello world. New line. Next part."
                                  << "Hello world.\nNext part.";
        QTest::newRow("new paragraph") << "First. New paragraph. Second."
                                       << "First.\n\nSecond.";
        // Line ends alone bound the command sentence here; the result is a blank line between the
        // two words.
        QTest::newRow("line break without stop") << "First\nline break\nSecond"
                                                 << "First\n\nSecond";
        // The wrap goes around the previous sentence's body only; its final mark stays outside the
        // closing quote.
        QTest::newRow("quote that sentence") << "This is great. Quote that sentence."
                                             << "\u201CThis is great\u201D.";
        QTest::newRow("parentheses") << "Meet at noon. Put that sentence in parentheses."
                                     << "(Meet at noon).";
        QTest::newRow("wrap only the last sentence") << "Hi there. It works! Quote the last sentence."
                                                     << "Hi there. \u201CIt works\u201D!";
        // "Scratch that" and "Delete that" remove both themselves and the sentence before them,
        // keeping anything earlier.
        QTest::newRow("scratch that") << "Buy milk. Scratch that. Buy eggs."
                                      << "Buy eggs.";
        QTest::newRow("scratch that alone") << "Scratch that."
                                            << "";
        QTest::newRow("delete that keeps earlier") << "One thing. Another thing. Delete that."
                                                   << "One thing.";
        QTest::newRow("command inside a sentence stays text") << "Please scratch that idea."
                                                              << "Please scratch that idea.";
        // The command matches in any case and with any run of marks after it; here it removes
        // "Fine." too.
        QTest::newRow("command any case and marks") << "Fine. SCRATCH THAT!?"
                                                    << "";

        // spoken punctuation
        QTest::newRow("question mark") << "Is it ready. Question mark."
                                       << "Is it ready?";
        QTest::newRow("ellipsis") << "Wait. Ellipsis."
                                  << "Wait\u2026";
        QTest::newRow("period alone") << "period."
                                      << ".";
        QTest::newRow("exclamations") << "Yes. Exclamation mark. Really. Exclamation point."
                                      << "Yes! Really!";
        // The new mark is placed after the closing bracket that the previous command added, giving
        // "(Call me maybe)?".
        QTest::newRow("after a closing bracket") << "Call me maybe\nParenthesize that sentence.\nQuestion mark."
                                                 << "(Call me maybe)?";
        QTest::newRow("colon and semicolon") << "Dear team. Colon. Done. Semicolon."
                                             << "Dear team: Done;";
        QTest::newRow("full stop") << "Done! Full stop."
                                   << "Done.";

        // spoken symbols
        QTest::newRow("comma") << "Hello comma world"
                               << "Hello, world";
        QTest::newRow("parens") << "call me open paren maybe close paren"
                                << "call me (maybe)";
        QTest::newRow("long parens") << "see Open Parenthesis page 2 close parenthesis"
                                     << "see (page 2)";
        QTest::newRow("dash") << "A dash B"
                              << "A \u2014 B";
        QTest::newRow("em dash") << "rock em dash roll"
                                 << "rock \u2014 roll";
        QTest::newRow("em-dash") << "rock em-dash roll"
                                 << "rock \u2014 roll";
        // "fifty" stays a word because it is the sentence's only number word.
        QTest::newRow("percent sign") << "fifty percent sign"
                                      << "fifty%";
        QTest::newRow("ampersand") << "salt ampersand pepper"
                                   << "salt & pepper";
        QTest::newRow("quotation mark") << "she said quotation mark"
                                        << "she said \u201C";
        // "commas" and "dashboard" are untouched because symbol names must match whole words.
        QTest::newRow("whole words only") << "Use commas and a dashboard"
                                          << "Use commas and a dashboard";

        // spacing
        QTest::newRow("space before comma") << "Hello ,world"
                                            << "Hello, world";
        QTest::newRow("space after marks") << "Wait;what?yes!no"
                                           << "Wait; what? yes! no";
        // No space is inserted between a mark and a closing bracket or quote. A straight quote is
        // kept as typed.
        QTest::newRow("no space before closers") << "(really?) \"yes!\u201D"
                                                 << "(really?) \"yes!\u201D";
        QTest::newRow("runs of spaces") << "a  \t b"
                                        << "a b";
        // Three or more line feeds shrink to two, so at most one blank line remains.
        QTest::newRow("three line feeds") << "a\n\n\nb"
                                          << "a\n\nb";
        QTest::newRow("line feeds") << "a\n\n\n\nb"
                                    << "a\n\nb";
        QTest::newRow("two line feeds stay") << "a\n\nb"
                                             << "a\n\nb";
        // Spaces and tabs next to a line feed are dropped rather than collapsed to one.
        QTest::newRow("spaces around line feeds") << "a \n  b"
                                                  << "a\nb";
    }
    void smartFormatting() {
        QFETCH(QString, input);
        QFETCH(QString, formatted);
        QCOMPARE(formatTranscript(input, true).formatted, formatted);
    }

    // A mark between two digits belongs to the number («1,000», «10:30»): no space goes after it, while a mark
    // between a digit and a letter is spaced as anywhere else.
    void marksBetweenDigitsKeepTheNumberWhole_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("thousands") << "It costs 1,000 dollars"
                                   << "It costs 1,000 dollars";
        QTest::newRow("clock") << "at 10:30"
                               << "at 10:30";
        QTest::newRow("millions") << "1,000,000 people"
                                  << "1,000,000 people";
        QTest::newRow("ratio") << "won 3:1 today"
                               << "won 3:1 today";
        QTest::newRow("space before comma still closed") << "Hello ,world"
                                                         << "Hello, world";
        // The digit-before rule alone is not enough: the mark also needs a digit after it to stay
        // unspaced.
        QTest::newRow("digit then letter gets space") << "Item 2,next"
                                                      << "Item 2, next";
        QTest::newRow("letter then digit gets space") << "Items:1 and 2"
                                                      << "Items: 1 and 2";
        // The space before the comma is closed first; the comma then sits between two digits and
        // gets no space after it.
        QTest::newRow("space before a digit group") << "It costs 1 ,000"
                                                    << "It costs 1,000";
    }
    void marksBetweenDigitsKeepTheNumberWhole() {
        QFETCH(QString, input);
        QFETCH(QString, formatted);
        QCOMPARE(formatTranscript(input, true).formatted, formatted);
    }

    // Marks of one run stay together: «Really?!», not «Really? !».
    void runsOfSentenceMarksStayTogether_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("?!") << "Really?!"
                            << "Really?!";
        QTest::newRow("!!") << "Wait!! Now"
                            << "Wait!! Now";
        // A full stop after a question mark belongs to the same run, so no space goes between
        // them.
        QTest::newRow("?.") << "Why?."
                            << "Why?.";
        QTest::newRow("mark then word still spaced") << "Why?Because"
                                                     << "Why? Because";
    }
    void runsOfSentenceMarksStayTogether() {
        QFETCH(QString, input);
        QFETCH(QString, formatted);
        QCOMPARE(formatTranscript(input, true).formatted, formatted);
    }

    // «twenty-one» is one number, like «twenty one»; a hyphen to a word that is no unit joins nothing.
    void hyphenatedTensAreOneNumber_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("hyphen") << "twenty-one and two"
                                << "21 and 2";
        QTest::newRow("hyphen any case") << "Twenty-Nine and three."
                                         << "29 and 3.";
        QTest::newRow("hyphen alone") << "twenty-five"
                                      << "25";
        QTest::newRow("mixed spellings") << "twenty-one, twenty two"
                                         << "21, 22";
        // "ten" is no unit, so "twenty" and "ten" are converted separately and the hyphen stays
        // between them.
        QTest::newRow("hyphen to a non-unit") << "twenty-ten and two"
                                              << "20-10 and 2";
    }
    void hyphenatedTensAreOneNumber() {
        QFETCH(QString, input);
        QFETCH(QString, formatted);
        QCOMPARE(formatTranscript(input, true).formatted, formatted);
    }

    // Sentences after a line end or a blank line are still judged: an empty stretch does not end the walk.
    void numberWordsAfterBlankStretches_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("after a line end") << "Hi.\nI want two apples and three pears."
                                          << "Hi.\nI want 2 apples and 3 pears.";
        QTest::newRow("after a blank line") << "One.\n\nTwo and three."
                                            << "One.\n\n2 and 3.";
        // The lone "." loses its leading space and joins the previous stop. The sentence after it
        // still counts its two number words.
        QTest::newRow("after spaced marks") << "Yes. . Four or five"
                                            << "Yes.. 4 or 5";
        // Each sentence after the line end has only one number word, so both stay words.
        QTest::newRow("still per sentence") << "Hi.\nOne dog. Two cats."
                                            << "Hi.\nOne dog. Two cats.";
    }
    void numberWordsAfterBlankStretches() {
        QFETCH(QString, input);
        QFETCH(QString, formatted);
        QCOMPARE(formatTranscript(input, true).formatted, formatted);
    }

    // A sentence closed by several marks is edited as a whole, not as a sentence and a lone last mark.
    void lastSentenceTakesItsWholeRunOfMarks_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("scratch after dots") << "Okay. I was thinking... Scratch that."
                                            << "Okay.";
        QTest::newRow("quote after ?!") << "Really?! Quote that sentence."
                                        << "\u201CReally\u201D?!";
        QTest::newRow("parenthesize after dots") << "Fine. Maybe... Parenthesize that sentence."
                                                 << "Fine. (Maybe)...";
        // The run "..." forms a sentence of marks only, and the command removes it, not "Okay.".
        QTest::newRow("only marks") << "Okay. ... Scratch that."
                                    << "Okay.";
        QTest::newRow("run on a line of its own") << "Hello\n... Scratch that."
                                                  << "Hello";
    }
    void lastSentenceTakesItsWholeRunOfMarks() {
        QFETCH(QString, input);
        QFETCH(QString, formatted);
        QCOMPARE(formatTranscript(input, true).formatted, formatted);
    }

    // `sentenceRange` returns the sentence containing a position as a start and length. The range
    // includes its closing mark or line end and skips leading white space, so a position on the
    // space between sentences belongs to the next one. Positions outside the text are clamped: 99
    // on "Hi. Yo" lands in "Yo" {4, 2}, and -5 lands in "Hi." {0, 3}.
    void sentenceRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<TextRange>("range");
        QTest::newRow("first sentence") << "Hi. Yo." << 1 << TextRange{0, 3};
        QTest::newRow("on the terminator") << "Hi. Yo." << 2 << TextRange{0, 3};
        QTest::newRow("second skips leading space") << "Hi. Yo." << 4 << TextRange{4, 3};
        QTest::newRow("on the space") << "Hi. Yo." << 3 << TextRange{4, 3};
        QTest::newRow("no terminator") << "Hello" << 2 << TextRange{0, 5};
        QTest::newRow("clamped high") << "Hi. Yo" << 99 << TextRange{4, 2};
        QTest::newRow("clamped low") << "Hi. Yo" << -5 << TextRange{0, 3};
        QTest::newRow("empty") << "" << 0 << TextRange{0, 0};
        QTest::newRow("line feed ends") << "a\nb" << 0 << TextRange{0, 2};
        QTest::newRow("carriage return ends") << "a\rb" << 2 << TextRange{2, 1};
        // Only white space follows the stop, so the result is an empty range at the text's end,
        // index 5.
        QTest::newRow("only white space after stop") << "Hi.  " << 4 << TextRange{5, 0};
        // The emoji's two units stay inside the range: a surrogate half is not white space.
        QTest::newRow("starts with surrogate pair") << "Hi. " + kSmile + " ok." << 6 << TextRange{4, 6};
        QTest::newRow("position inside the pair") << kSmile + " ok" << 1 << TextRange{0, 5};
        QTest::newRow("emoji after line feed") << "a\n" + kSmile << 3 << TextRange{2, 2};
        // Both the non-breaking space and the em space are skipped, so "B" at index 4 starts the
        // range.
        QTest::newRow("non-breaking space skipped") << "A.\u00A0\u2003B" << 3 << TextRange{4, 1};
    }
    void sentenceRange() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(TextRange, range);
        // The leading `::` reaches the free function, which would otherwise be hidden by this
        // class's slot of the same name; the same holds in the two slots below.
        const TextRange actual = ::sentenceRange(position, text);
        QCOMPARE(actual.location, range.location);
        QCOMPARE(actual.length, range.length);
    }

    // `sentenceRanges` lists the non-empty sentences in order. A blank line yields no entry, and a
    // second mark after "?" becomes its own one-unit range, {7, 1}.
    void sentenceRanges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextRange>>("ranges");
        QTest::newRow("empty") << "" << QList<TextRange>{};
        QTest::newRow("two sentences") << "Hi. Yo!" << QList<TextRange>{{0, 3}, {4, 3}};
        QTest::newRow("double marks") << "Really?!" << QList<TextRange>{{0, 7}, {7, 1}};
        QTest::newRow("trailing space is no sentence") << "Hi.  " << QList<TextRange>{{0, 3}};
        QTest::newRow("line end between") << "a.\nb" << QList<TextRange>{{0, 2}, {3, 1}};
        QTest::newRow("blank line between") << "a\n\nb" << QList<TextRange>{{0, 2}, {3, 1}};
        // The first range is the emoji (2), a space, "a" and "." = 5 units; "b" starts at index 6.
        QTest::newRow("emoji sentence") << kSmile + " a. b" << QList<TextRange>{{0, 5}, {6, 1}};
    }
    void sentenceRanges() {
        QFETCH(QString, text);
        QFETCH(QList<TextRange>, ranges);
        QCOMPARE(::sentenceRanges(text), ranges);
    }

    // Splitting trims white space at both ends and takes the final run of sentence marks as
    // `trailing`. White space between the body and that run is dropped, as in "Ok \t.".
    void splitTrailingPunctuation_data() {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("trailing");
        QTest::newRow("two marks") << "Really?!"
                                   << "Really"
                                   << "?!";
        QTest::newRow("none") << " Fine "
                              << "Fine"
                              << "";
        QTest::newRow("space before mark") << "Ok \t."
                                           << "Ok"
                                           << ".";
        QTest::newRow("only marks") << "..."
                                    << ""
                                    << "...";
        // The accent makes the last character «.\u0301», whose last scalar is not a mark.
        QTest::newRow("accented mark stays") << "Hi.\u0301"
                                             << "Hi.\u0301"
                                             << "";
    }
    void splitTrailingPunctuation() {
        QFETCH(QString, sentence);
        QFETCH(QString, body);
        QFETCH(QString, trailing);
        const SplitSentence split = ::splitTrailingPunctuation(sentence);
        QCOMPARE(split.body, body);
        QCOMPARE(split.trailing, trailing);
    }

    // One table covers three edit functions, chosen by the operation column. The argument column
    // is used only for "punct".
    void editingOperations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        // Blank text comes back from "wrap" exactly as given, white space included. Non-blank text
        // is trimmed at both ends before the last sentence's body is wrapped, leaving its marks
        // outside.
        QTest::newRow("wrap blank unchanged") << "wrap"
                                              << "  \n"
                                              << ""
                                              << "  \n";
        QTest::newRow("wrap trims the ends") << "wrap"
                                             << " One. Two \n"
                                             << ""
                                             << "One. (Two)";
        QTest::newRow("wrap keeps a run of marks") << "wrap"
                                                   << "Go?!"
                                                   << ""
                                                   << "(Go)?!";
        QTest::newRow("remove keeps nothing of the run") << "remove"
                                                         << "One. Two..."
                                                         << ""
                                                         << "One.";
        QTest::newRow("wrap keeps the mark") << "wrap"
                                             << "One!\nGo now?"
                                             << ""
                                             << "One!\n(Go now)?";
        // "remove" on blank input returns an empty string, not the input.
        QTest::newRow("remove blank") << "remove"
                                      << "  "
                                      << ""
                                      << "";
        QTest::newRow("remove last") << "remove"
                                     << "One. Two."
                                     << ""
                                     << "One.";
        QTest::newRow("remove after line") << "remove"
                                           << "One\nTwo"
                                           << ""
                                           << "One";
        QTest::newRow("punct on blank") << "punct"
                                        << " "
                                        << "?"
                                        << "?";
        // The new mark replaces the whole run of existing marks rather than adding to it.
        QTest::newRow("punct replaces marks") << "punct"
                                              << "Done?!"
                                              << "."
                                              << "Done.";
        // Inside the closers, the old stop before the closing quote is removed, and the new mark
        // goes after the final bracket.
        QTest::newRow("punct after closers") << "punct"
                                             << "(Say \u201Chi.\u201D)"
                                             << "!"
                                             << "(Say \u201Chi\u201D)!";
        // The mark is appended after both units of the emoji, so the surrogate pair stays whole.
        QTest::newRow("punct after emoji") << "punct"
                                           << "Ok " + kSmile << "."
                                           << "Ok " + kSmile + ".";
    }
    void editingOperations() {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QString actual;
        // Any operation name other than "wrap" or "remove" falls through to
        // `appendSpokenPunctuation`.
        if (operation == "wrap")
            actual = wrapLastSentence(text, "(", ")");
        else if (operation == "remove")
            actual = removeLastSentence(text);
        else
            actual = appendSpokenPunctuation(text, argument);
        QCOMPARE(actual, expected);
    }

    void spokenCommandsKeepSegmentsAsSpoken() {
        // Dictated text keeps its own leading white space; a space is added only where a segment lacks one.
        QCOMPARE(applySpokenCommands("Hi.  there."), QString("Hi.  there."));
        QCOMPARE(applySpokenCommands("a.b. c"), QString("a.b. c"));
        // The existing space after "One." is missing before the line, so one is added: "One.
        // \nTwo".
        QCOMPARE(applySpokenCommands("One.\nTwo"), QString("One. \nTwo"));
        QCOMPARE(applySpokenCommands(""), QString());
    }

    // An unpaired surrogate cannot be searched by the rules; the text around it must survive all the same.
    void unpairedSurrogateLosesNothing() {
        const QString input = QStringLiteral("Um, two and three ") + QChar(0xD800) + QStringLiteral(" comma end.");
        const FormattedTranscript result = formatTranscript(input, true);
        // Worked trace: "Um," is dropped, "two" and "three" become digits, the lone surrogate
        // turns into U+FFFD, and "comma" becomes "," joined to it. `raw` still holds the original
        // surrogate.
        QCOMPARE(result.formatted, QStringLiteral("2 and 3 \uFFFD, end."));
        QCOMPARE(result.raw, input);
        QCOMPARE(applySpokenCommands(QStringLiteral("Hi. ") + QChar(0xDC00)), QStringLiteral("Hi. \uFFFD"));
    }

    // A recogniser writes no punctuation, so a long meeting is one sentence of tens of thousands of units; every
    // rule must still apply along all of it.
    void longTranscriptsAreFormattedThroughout() {
        // Each repeat is 51 UTF-16 units, so 2500 repeats make 127,500, over the 100,000 checked
        // next. With no stops it is one sentence holding 5000 number words, so all are converted.
        const int repeats = 2500;
        const QString unpunctuated =
            QStringLiteral("so um we need two laptops comma three monitors and ").repeated(repeats);
        QVERIFY(unpunctuated.size() > 100000);
        QCOMPARE(formatTranscript(unpunctuated, true).formatted,
                 QStringLiteral("so we need 2 laptops, 3 monitors and ").repeated(repeats).trimmed());

        // Each "period." sentence replaces the stop before it with a stop, so every repeat shrinks
        // to "hello. ".
        const QString dictatedMarks = QStringLiteral("hello. period. ").repeated(repeats);
        QCOMPARE(formatTranscript(dictatedMarks, true).formatted,
                 QStringLiteral("hello. ").repeated(repeats).trimmed());
    }

    // `makeRegularExpression` yields a `QRegularExpression`. An unbalanced bracket makes it
    // invalid, while an inline case-insensitive flag and word boundaries are accepted.
    void badPatternIsInvalid() {
        QVERIFY(!makeRegularExpression("(unclosed").isValid());
        QVERIFY(makeRegularExpression("(?i)\\bok\\b").isValid());
    }
};

// Runs every private slot under a `QCoreApplication`, with no GUI. The generated moc file is
// included because this `Q_OBJECT` class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_TranscriptFormatter)
#include "tst_TranscriptFormatter.moc"
