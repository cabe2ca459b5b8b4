/*
 * Unit tests for readRtf, which turns raw RTF bytes into an optional RtfDocument holding plainText
 * and a hasAttributes flag. One table pairs RTF input with the exact text and flag expected. A
 * second table lists bytes that must give an empty optional. A last slot feeds extreme input.
 * QTest calls each _data slot first, then runs its test once per row.
 */
#include "clipboard/RtfReader.h"

#include <QTest>

class tst_RtfReader : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void rejectsWhatIsNotRtf_data();
    void rejectsWhatIsNotRtf();
    void survivesHostileInput();
};

// The slots are defined below the class: moc does not follow the RTF in raw string literals.
void tst_RtfReader::reads_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // The flag is expected true only when formatting is in force over emitted text: bold closed
    // before text, or cancelled by \b0, \plain or \pard, leaves it false.
    QTest::addColumn<bool>("attributed");

    QTest::newRow("no formatting") << QByteArray(R"({\rtf1\ansi Hello world})") << "Hello world" << false;
    QTest::newRow("bold run") << QByteArray(R"({\rtf1\ansi Plain {\b bold} plain})") << "Plain bold plain" << true;
    QTest::newRow("formatting that ends before any text") << QByteArray(R"({\rtf1\ansi{\b}Plain})") << "Plain" << false;
    QTest::newRow("bold switched off again") << QByteArray(R"({\rtf1\b\b0 Plain})") << "Plain" << false;
    QTest::newRow("plain resets character formatting") << QByteArray(R"({\rtf1\i\plain Plain})") << "Plain" << false;
    QTest::newRow("pard resets paragraph formatting") << QByteArray(R"({\rtf1\qc\pard Plain})") << "Plain" << false;
    QTest::newRow("centred paragraph") << QByteArray(R"({\rtf1\qc Title\par})") << "Title\n" << true;
    QTest::newRow("font table and colour table skipped")
        << QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}}{\colortbl;\red255\green0\blue0;})"
                      R"(\f0\fs24\cf1 Red text})")
        << "Red text" << true;
    // \par and \line both become "\n" and \tab a tab, and none of them sets the flag.
    QTest::newRow("breaks and tabs") << QByteArray(R"({\rtf1 one\par two\line three\tab four})")
                                     << "one\ntwo\nthree\tfour" << false;
    QTest::newRow("escaped characters") << QByteArray(R"({\rtf1 a\{b\}c\\d})") << "a{b}c\\d" << false;
    // \'xx escapes are decoded through the code page named by \ansicpg, so the same escape means
    // different characters under 1252 and 1251.
    QTest::newRow("code page 1252") << QByteArray(R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'93quoted\'94})")
                                    << QString::fromUtf8("café “quoted”") << false;
    QTest::newRow("code page 1251") << QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})")
                                    << QString::fromUtf8("Привет") << false;
    QTest::newRow("unicode with one fallback character")
        << QByteArray(R"({\rtf1 \u8364?5 and \u-10179?\u-8704?})") << QString::fromUtf8("€5 and 😀") << false;
    QTest::newRow("unicode with hex fallback and uc2")
        << QByteArray(R"({\rtf1\uc2 \u26085\'93\'fa\u26412\'96\'7b!})") << QString::fromUtf8("日本!") << false;
    QTest::newRow("uc0") << QByteArray(R"({\rtf1\uc0 \u233 t\u233})") << QString::fromUtf8("été") << false;
    QTest::newRow("special characters")
        << QByteArray(R"({\rtf1 a\emdash b\endash c\bullet\~d\lquote e\rquote\ldblquote f\rdblquote})")
        << QString::fromUtf8("a—b–c•\u00A0d‘e’“f”") << false;
    QTest::newRow("hyperlink field keeps the result")
        << QByteArray(R"({\rtf1 See {\field{\*\fldinst{HYPERLINK "https://x.org"}}{\fldrslt{\ul link}}}.})")
        << "See link." << true;
    QTest::newRow("unknown starred destination skipped")
        << QByteArray(R"({\rtf1{\*\unknownthing hidden}shown})") << "shown" << false;
    QTest::newRow("picture skipped") << QByteArray(R"({\rtf1 a{\pict\pngblip\picw10 89504e470d0a}b})") << "ab" << false;
    // Reading stops at the brace closing the outermost group.
    QTest::newRow("text after the document is ignored") << QByteArray(R"({\rtf1 in} out)") << "in" << false;
    // Unclosed groups still return the text read so far, with bold still applied.
    QTest::newRow("cut off before the last brace") << QByteArray(R"({\rtf1 {\b cut)") << "cut" << true;
    QTest::newRow("leading blanks before the header") << QByteArray("\r\n {\\rtf1 x}") << "x" << false;
    QTest::newRow("raw line breaks are not text") << QByteArray("{\\rtf1 a\r\nb}") << "ab" << false;
    // A backslash before a raw newline acts like \par.
    QTest::newRow("escaped line break is a paragraph") << QByteArray("{\\rtf1 a\\\nb}") << "a\nb" << false;
    QTest::newRow("control word ending in a digit parameter") << QByteArray(R"({\rtf1\fs28 Big})") << "Big" << true;
    QTest::newRow("text editor style document")
        << QByteArray(R"({\rtf1\ansi\ansicpg1252\cocoartf2639)"
                      "\n"
                      R"(\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;})"
                      "\n"
                      R"({\colortbl;\red255\green255\blue255;}{\*\expandedcolortbl;;})"
                      "\n"
                      R"(\paperw11900\paperh16840\margl1440\margr1440\vieww11520\viewh8400\viewkind0)"
                      "\n"
                      R"(\pard\tx566\tx1133\pardirnatural\partightenfactor0)"
                      "\n\n"
                      R"(\f0\fs24 \cf0 Shopping list\)"
                      "\n"
                      R"(Milk})")
        << "Shopping list\nMilk" << true;
    QTest::newRow("word processor style document")
        << QByteArray(R"({\rtf1\ansi\deff3\adeflang1025)"
                      "\n"
                      R"({\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f3\fswiss Arial;}})"
                      "\n"
                      R"({\stylesheet{\s0\snext0 Normal;}}{\info{\creatim\yr2026}{\author Ann}})"
                      "\n"
                      R"({\*\generator Writer/7.4}\pard\plain \s0\rtlch\af3 \ltrch\hich\f3\fs24 )"
                      R"(Caf\uc1\u233\'3f ol\u233\'3f})")
        << QString::fromUtf8("Café olé") << true;
}

void tst_RtfReader::reads() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(bool, attributed);
    // QVERIFY returns from the slot on failure, so the dereferences below run only on a present
    // document.
    const std::optional<RtfDocument> document = readRtf(rtf);
    QVERIFY(document);
    QCOMPARE(document->plainText, text);
    QCOMPARE(document->hasAttributes, attributed);
}

void tst_RtfReader::rejectsWhatIsNotRtf_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("hello");
    QTest::newRow("brace without header") << QByteArray("{hello}");
    QTest::newRow("header without brace") << QByteArray("\\rtf1 hello");
}

void tst_RtfReader::rejectsWhatIsNotRtf() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!readRtf(bytes));
}

void tst_RtfReader::survivesHostileInput() {
    // Deep nesting, a huge parameter, a dangling escape and a lone hex escape end without a crash.
    const QByteArray nested = "{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}');
    QCOMPARE(readRtf(nested)->plainText, QStringLiteral("deep"));
    QCOMPARE(readRtf(R"({\rtf1\fs99999999999999999999 x\u99999999999 y})")->plainText.left(1), "x");
    QCOMPARE(readRtf("{\\rtf1 end\\")->plainText, QStringLiteral("end"));
    QCOMPARE(readRtf("{\\rtf1 end\\'")->plainText, QStringLiteral("end"));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_RtfReader)
#include "tst_RtfReader.moc"
