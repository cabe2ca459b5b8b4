/*
 * Tests the text helpers in TextRules. These cover canonical Unicode equivalence and its
 * decomposed form, and blank and line-end classes checked against QString::trimmed. They also
 * cover trimming, line splitting, and operations that count user-perceived characters rather than
 * UTF-16 units.
 */
#include "base/TextRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_TextRules : public QObject {
    Q_OBJECT
private slots:
    void canonicalEquality_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // Composed against decomposed letters, combining marks in either order, and a syllable
        // against its jamo all compare equal. Case differences and compatibility-only equivalents
        // do not.
        QTest::newRow("precomposed and decomposed accent") << u"caf\u00e9"_s << u"cafe\u0301"_s << true;
        QTest::newRow("marks in either order") << u"a\u0323\u0302"_s << u"a\u0302\u0323"_s << true;
        QTest::newRow("Hangul syllable and its jamo") << u"\uac01"_s << u"\u1100\u1161\u11a8"_s << true;
        QTest::newRow("another accent") << u"caf\u00e9"_s << u"caf\u00e8"_s << false;
        // Only canonical equivalence counts: a ligature is not its letters.
        QTest::newRow("compatibility ligature") << u"\ufb01"_s << u"fi"_s << false;
        QTest::newRow("case") << u"Caf\u00e9"_s << u"caf\u00e9"_s << false;
        // Long texts alike but for a few characters: the marks around where they differ still count together.
        const QString before = u"a long text "_s.repeated(1000);
        QTest::newRow("long texts, one accent spelt two ways")
            << before + u"caf\u00e9 "_s + before << before + u"cafe\u0301 "_s + before << true;
        QTest::newRow("long texts, marks in either order, one of them shared")
            << before + u"a\u0323\u0302\u0300"_s + before << before + u"a\u0302\u0323\u0300"_s + before << true;
        QTest::newRow("long texts, a mark moved past a shared one")
            << before + u"a\u0302\u0302\u0323"_s << before + u"a\u0323\u0302\u0302"_s << true;
        QTest::newRow("long texts, one more mark") << before + u"e\u0301"_s << before + u"e\u0301\u0301"_s << false;
        QTest::newRow("long texts, jamo and syllable at the end")
            << before + u"\u1100\u1161"_s << before + u"\uac00"_s << true;
        QTest::newRow("long texts, one letter more") << before + u"x"_s + before << before + u"xy"_s + before << false;
    }

    void canonicalEquality() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // Each pair is checked both ways round and through canonicalForm, so the equality test and
        // the form must agree.
        QCOMPARE(TextRules::canonicallyEqual(a, b), equal);
        QCOMPARE(TextRules::canonicallyEqual(b, a), equal);
        QCOMPARE(TextRules::canonicalForm(a) == TextRules::canonicalForm(b), equal);
    }

    void theCanonicalFormIsDecomposed() {
        QCOMPARE(TextRules::canonicalForm(u"\u00e9"_s), u"e\u0301"_s);
        QCOMPARE(TextRules::canonicalForm(u"\uac01"_s), u"\u1100\u1161\u11a8"_s);
    }

    // QString::trimmed() stands for trimming blanks and line ends; the character classes here must agree with it.
    void characterClassesAgreeWithQtTrimming() {
        // Every BMP code unit is tried except surrogates, which are no character on their own; a
        // failure names the code in hex.
        for (char32_t c = 0; c <= 0xffff; ++c) {
            const QChar unit{char16_t(c)};
            if (unit.isSurrogate())
                continue;
            const bool blank = QString(unit).trimmed().isEmpty();
            QVERIFY2(blank == (TextRules::isWhitespace(unit) || TextRules::isNewline(unit)),
                     qPrintable(QString::number(uint(c), 16)));
        }
    }

    void trimming() {
        // Only blanks are trimmed. The trailing line end stops trimming at the end, so the blank
        // before it stays. With line ends at both ends nothing is removed.
        QCOMPARE(TextRules::trimmedWhitespace(u"\u00a0\t two words \u3000\n"_s), u"two words \u3000\n"_s);
        QCOMPARE(TextRules::trimmedWhitespace(u"\n a \n"_s), u"\n a \n"_s);
        QCOMPARE(TextRules::trimmedOfMarks(u"...wait?!"_s, u".?!"_s), u"wait"_s);
        QCOMPARE(TextRules::trimmedOfMarks(u"..."_s, u"."_s), QString());
    }

    void lines() {
        // CR and LF are two separate line ends, so CR LF leaves an empty line between them. Other
        // line separators split too, a trailing one leaves an empty last line, and empty text is
        // one empty line.
        QCOMPARE(TextRules::splitLines(u"a\r\nb"_s), (QStringList{"a", "", "b"}));
        QCOMPARE(TextRules::splitLines(u"a\u2028b\u0085"_s), (QStringList{"a", "b", ""}));
        QCOMPARE(TextRules::splitLines(QString()), QStringList{QString()});
    }

    void characters() {
        const QString accented = u"e\u0301x"_s;
        const QString family = u"\U0001F469\u200D\U0001F467!"_s;
        // A character is a letter with its marks or a joined emoji sequence. Asking for more
        // characters than the text has returns the whole text.
        QCOMPARE(TextRules::prefixCharacters(accented, 1), u"e\u0301"_s);
        QCOMPARE(TextRules::prefixCharacters(family, 1), u"\U0001F469\u200D\U0001F467"_s);
        QCOMPARE(TextRules::prefixCharacters(accented, 5), accented);
        // The joined sequence is 5 UTF-16 units: two surrogate pairs and the joiner between them.
        QCOMPARE(TextRules::firstCharacterLength(family), 5);
        QCOMPARE(TextRules::lastCharacterLength(u"a\r\n"_s), 2);
        QCOMPARE(TextRules::lastScalar(u"x\U0001F600"_s), char32_t(0x1F600));
        QCOMPARE(TextRules::firstScalar(QString()), char32_t(0));

        // These compare whole characters: CR LF is one character and not LF, and e with its mark
        // is not e.
        QVERIFY(!TextRules::endsWithCharacter(u"line\r\n"_s, u'\n'));
        QVERIFY(TextRules::endsWithCharacter(u"line\n"_s, u'\n'));
        QVERIFY(!TextRules::startsWithCharacter(accented, u'e'));

        // The suffix is matched canonically and on character boundaries. Either spelling of the
        // accented letter matches, but a lone mark or the bare base letter does not.
        QVERIFY(TextRules::hasCharacterSuffix(u"caf\u00e9"_s, u"e\u0301"_s));
        QVERIFY(TextRules::hasCharacterSuffix(u"cafe\u0301"_s, u"\u00e9"_s));
        QVERIFY(!TextRules::hasCharacterSuffix(u"cafe\u0301"_s, u"\u0301"_s));
        QVERIFY(!TextRules::hasCharacterSuffix(u"cafe\u0301"_s, u"e"_s));

        // Upper-casing can lengthen the text, one character becoming two letters here.
        QCOMPARE(TextRules::upperFirstCharacter(u"\u00dfe"_s), u"SSe"_s);
        // A lone surrogate is replaced by U+FFFD, so the length stays 3.
        QCOMPARE(TextRules::withValidUtf16(u"a"_s + QChar(0xd800) + u"b"_s), u"a\ufffdb"_s);
    }
};

QTEST_GUILESS_MAIN(tst_TextRules)
#include "tst_TextRules.moc"
