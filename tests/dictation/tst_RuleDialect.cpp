// The rule dialect: every rule the formatter and the smart-voice provider compile, rewritten for PCRE2 by
// makeRegularExpression, finds the same matches and groups as the rule itself does in ICU's engine (the copy Qt
// already loads), on subjects built to hit the constructs whose meaning differs between the two engines.
#include "dictation/SmartVoiceEngine.h"
#include "dictation/TranscriptFormatter.h"

#include <QTest>

#include <dlfcn.h>
#include <unicode/uregex.h>

// The ICU headers rename every entry point with the library's version; look the renamed names up at run time, so
// the test needs no link flags of its own.
#define ICU_SYMBOL_NAME(f) ICU_SYMBOL_TEXT(f)
// ICU_SYMBOL_NAME expands its argument before ICU_SYMBOL_TEXT stringizes it. A name such as
// uregex_open is therefore first replaced by the versioned name the ICU header defines for it.
// Stringizing directly would give the unversioned name, which dlsym would not find.
#define ICU_SYMBOL_TEXT(f) #f

namespace {

// Holds ICU's regex entry points as function pointers typed exactly as the header declares them,
// so calls through them look like linked calls. Every pointer stays null until load finds it.
struct Icu {
    decltype(&uregex_open) open = nullptr;
    decltype(&uregex_close) close = nullptr;
    decltype(&uregex_setText) setText = nullptr;
    decltype(&uregex_find) find = nullptr;
    decltype(&uregex_groupCount) groupCount = nullptr;
    decltype(&uregex_start) start = nullptr;
    decltype(&uregex_end) end = nullptr;

    // Searches only the objects already loaded into the process (RTLD_DEFAULT), so it finds ICU
    // only if a library such as Qt has already pulled it in. It returns true only when all seven
    // symbols resolved, and both ICU tests skip otherwise.
    bool load() {
        const auto symbol = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
        open = reinterpret_cast<decltype(open)>(symbol(ICU_SYMBOL_NAME(uregex_open)));
        close = reinterpret_cast<decltype(close)>(symbol(ICU_SYMBOL_NAME(uregex_close)));
        setText = reinterpret_cast<decltype(setText)>(symbol(ICU_SYMBOL_NAME(uregex_setText)));
        find = reinterpret_cast<decltype(find)>(symbol(ICU_SYMBOL_NAME(uregex_find)));
        groupCount = reinterpret_cast<decltype(groupCount)>(symbol(ICU_SYMBOL_NAME(uregex_groupCount)));
        start = reinterpret_cast<decltype(start)>(symbol(ICU_SYMBOL_NAME(uregex_start)));
        end = reinterpret_cast<decltype(end)>(symbol(ICU_SYMBOL_NAME(uregex_end)));
        return open && close && setText && find && groupCount && start && end;
    }
};

// One match: the start and end of every group, -1 where a group took no part.
using Spans = QList<std::pair<int, int>>;

// Returns where the next search starts after a match from start to end. A non-empty match resumes
// at its end. An empty match steps one character on so the same empty match is not found forever.
// Over a surrogate pair it steps two UTF-16 units, so no search starts between the halves. For
// example, an empty match at 2 in "ab🙂" returns 4.
qsizetype nextStart(const QString& subject, qsizetype start, qsizetype end) {
    if (end > start)
        return end;
    // An empty match: go on after the character at that place.
    if (end < subject.size() && subject.at(end).isHighSurrogate() && end + 1 < subject.size())
        return end + 2;
    // At the end of the subject this returns size + 1, which ends both callers' loops. Both
    // icuMatches and qtMatches step through this function, so any difference between them comes
    // from the engines alone.
    return end + 1;
}

// Lists every ICU match of an opened expression on subject, each as the spans of group 0 followed
// by every group. The subject is passed as the QString's own UTF-16 buffer, so the offsets are in
// the same units Qt reports.
QList<Spans> icuMatches(const Icu& icu, URegularExpression* expression, const QString& subject) {
    QList<Spans> matches;
    UErrorCode status = U_ZERO_ERROR;
    icu.setText(expression, reinterpret_cast<const UChar*>(subject.utf16()), int32_t(subject.size()), &status);
    qsizetype p = 0;
    // Each find is given an explicit start index, so every iteration searches the whole subject
    // from p. The loop stops at the first search that finds nothing or sets an error status.
    while (p <= subject.size() && icu.find(expression, int32_t(p), &status) && U_SUCCESS(status)) {
        Spans spans;
        // groupCount leaves out group 0, hence the <= in the loop below: a pattern with 2 groups
        // yields 3 spans per match.
        const int groups = icu.groupCount(expression, &status);
        for (int g = 0; g <= groups; ++g)
            spans.append({icu.start(expression, g, &status), icu.end(expression, g, &status)});
        matches.append(spans);
        p = nextStart(subject, spans[0].first, spans[0].second);
    }
    return matches;
}

// Walks the rewritten expression the same way. Each search gets the whole subject and the start
// offset p, as ICU's find does, so \b and lookbehind at p can see the text before it.
QList<Spans> qtMatches(const QRegularExpression& expression, const QString& subject) {
    QList<Spans> matches;
    qsizetype p = 0;
    while (p <= subject.size()) {
        const QRegularExpressionMatch match = expression.match(subject, p);
        if (!match.hasMatch())
            break;
        Spans spans;
        for (int g = 0; g <= expression.captureCount(); ++g) {
            const qsizetype s = match.capturedStart(g);
            // For a group that took no part, Qt reports a start below zero. The end is forced to
            // -1 as well, so the pair equals ICU's (-1, -1) whatever capturedEnd returns.
            spans.append({int(s), s < 0 ? -1 : int(match.capturedEnd(g))});
        }
        matches.append(spans);
        p = nextStart(subject, spans[0].first, spans[0].second);
    }
    return matches;
}

// Phrases that reach every rule, and characters on which the engines' rules for \s, \b, ., $ and \d differ.
const QStringList kPhrases = {
    "Um, I think so uh",
    "So uhh the plan erm, yes",
    "I want two apples and three pears.",
    "Twenty one and twenty-two or seventeen.",
    "Hello comma world open paren maybe close paren",
    "A dash B em dash C quote D ampersand E fifty percent sign",
    "Hello world. New line. Next part? Question mark!",
    "Make a grocery list of milk, eggs, and bread.",
    "Create a packing checklist: passport; charger",
    "I'm making a list of tea then cake",
    "I want a to do list of call mom then pay rent",
    "Turn this into a checklist: wash car; buy gas",
    "Could you make a shopping list of apples and pears",
    "Write an email to Sarah asking if she is free",
    "Write John an email saying see you at 5",
    "Draft a message saying that the build is green",
    "I need a message to Bob about the invoice",
    "Make a note called \"Groceries\" that we need milk",
    "Take a note titled plans: the meeting moved",
    "note to self - buy stamps",
    "Please add a task to renew the passport",
    "Would you remind me to call Anna",
    "I need to remember to water the plants",
    "Right - write - wright \u2013 list",
    "1. eggs 2) milk also 3. tea, and 4 then",
    "It costs 1,000 dollars at 10:30 ,ok",
    "NASA U.S. \u00C9T\u00C9",
};

// Strings that subjects() puts in place of, before or around the phrases' spaces.
const QStringList kGlue = {
    " ",
    "\u0085",
    "\u000B",
    "\u000C",
    "\u2028",
    "\u2029",
    "\r",
    "\n",
    "\r\n",
    "\u00A0",
    "\u180E",
    "\u200B",
    "\u00AD",
    "\u0301",
    "\u200D",
    "\u200C",
    "_",
    "\u00B2",
    "\u0663",
    "\u2160",
    "-",
    ",",
    ".",
    "!",
    "?",
    "\U0001F642",
    "\u0301\u0301",
    "\u00DF",
    "x",
    "\t",
    "  ",
    "\u200B\u0301",
    "\u3000",
    "\u0301\u200B\u00AD",
};

// For each of the 27 phrases, keeps the phrase itself and adds five variants per glue string:
// every space replaced by the glue, the glue inserted before every space, and the glue prefixed,
// suffixed and on both sides. That gives 27 × (1 + 34 × 5) = 4617 subjects.
QStringList subjects() {
    QStringList all;
    for (const QString& phrase : kPhrases) {
        all << phrase;
        for (const QString& glue : kGlue) {
            QString spaced = phrase;
            spaced.replace(QLatin1Char(' '), glue);
            QString trailing = phrase;
            // Putting the glue in front of each space keeps an ordinary space between the words,
            // so rules that need \s can still match right next to the unusual character.
            trailing.replace(QStringLiteral(" "), glue + QLatin1Char(' '));
            all << spaced << trailing << glue + phrase << phrase + glue << glue + phrase + glue;
        }
    }
    return all;
}

} // namespace

class tst_RuleDialect : public QObject {
    Q_OBJECT
private slots:
    // For every pattern the formatter and the rules compiled on this thread, compiles it in ICU
    // and through makeRegularExpression. It then requires the same list of match and group spans
    // on every corpus subject.
    void everyRuleMatchesAsIcuDoes() {
        Icu icu;
        if (!icu.load())
            QSKIP("ICU is not loaded in this process");

        // Running the formatter and the rules compiles every pattern they use on this thread.
        const SmartVoiceEngine engine = SmartVoiceEngine::withRules();
        // The results are discarded; the calls only cause the patterns to be compiled. processNow
        // is used because the pool-based process runs elsewhere, and patternsCompiledOnThisThread
        // only reports this thread's patterns.
        for (const QString& phrase : kPhrases)
            (void)engine.processNow(phrase);
        const QList<QPair<QString, unsigned>> patterns = patternsCompiledOnThisThread();
        // 8 spoken symbols, 8 spacing rules, fillers, numbers, tens, 2 openings, 14 request patterns, 2 list
        // separators, the item prefix, "that", the letter test. (The spoken-command stretches are found without
        // an expression; spokenSegmentsAreTheRuleIcuApplies checks them.)
        QVERIFY2(patterns.size() >= 40, qPrintable(QString::number(patterns.size())));

        const QStringList corpus = subjects();
        int compared = 0;
        for (const auto& [pattern, options] : patterns) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            // Only the dot-all option has an ICU flag here; every options bit still goes to
            // makeRegularExpression unchanged.
            const uint32_t icuFlags = (options & DotMatchesLineSeparators) ? UREGEX_DOTALL : 0;
            URegularExpression* reference = icu.open(reinterpret_cast<const UChar*>(pattern.utf16()),
                                                     int32_t(pattern.size()), icuFlags, &parseError, &status);
            QVERIFY2(U_SUCCESS(status), qPrintable(pattern));
            const QRegularExpression rewritten = makeRegularExpression(pattern, options);
            QVERIFY2(rewritten.isValid(), qPrintable(pattern + QStringLiteral(": ") + rewritten.errorString()));
            for (const QString& subject : corpus) {
                const QList<Spans> expected = icuMatches(icu, reference, subject);
                const QList<Spans> actual = qtMatches(rewritten, subject);
                // The ICU expression is closed before QFAIL, which returns from this function. The
                // subject is percent-encoded (spaces kept) so that invisible characters can be
                // read in the message.
                if (actual != expected) {
                    icu.close(reference);
                    QFAIL(qPrintable(QStringLiteral("pattern %1 differs on subject %2")
                                         .arg(pattern, QString::fromLatin1(subject.toUtf8().toPercentEncoding(" ")))));
                }
                ++compared;
            }
            icu.close(reference);
        }
        // Every subject compared is counted. With at least 40 patterns, this check needs the
        // corpus to hold more than 250 subjects.
        QVERIFY(compared > 10000);
    }

    // The spoken-command stretches are found by hand, as the rule ".+?(?:[.!?](?=\s|$)|\n+|$)" with the dot
    // matching line ends would find them in ICU.
    void spokenSegmentsAreTheRuleIcuApplies() {
        Icu icu;
        if (!icu.load())
            QSKIP("ICU is not loaded in this process");
        // Worked example on "a. b": the lazy .+? takes "a", then "." matches with a space after
        // it, giving (0, 2). From 2, the rule grows " " to " b" until $ matches, giving (2, 4).
        const QString rule = QStringLiteral(".+?(?:[.!?](?=\\s|$)|\\n+|$)");
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        URegularExpression* reference = icu.open(reinterpret_cast<const UChar*>(rule.utf16()), int32_t(rule.size()),
                                                 UREGEX_DOTALL, &parseError, &status);
        QVERIFY(U_SUCCESS(status));
        QStringList corpus = subjects();
        // Extra subjects aimed at line ends: CR LF pairs, a lone final CR, a paragraph separator
        // after a stop, stops with no following space, a no-break space after "!", and stops next
        // to surrogate pairs.
        corpus << "a.\r\n"
               << "a\r\n\r\nb"
               << "a.\u2029"
               << "Hi!\u00A0yo"
               << "x\r"
               << "\n\nx"
               << "a. b? c! \n"
               << QStringLiteral("\U0001F642.\U0001F642") << "?.!"
               << "a.\r"
               << "a\r\nb.\r\n";
        for (const QString& subject : std::as_const(corpus)) {
            QList<Spans> expected;
            // Only group 0 is kept from each ICU match, because segments are compared as whole
            // ranges.
            for (const Spans& match : icuMatches(icu, reference, subject))
                expected.append({match.first()});
            QList<Spans> actual;
            for (const TextRange& segment : spokenSegments(subject))
                actual.append({{int(segment.location), int(segment.end())}});
            if (actual != expected) {
                icu.close(reference);
                QFAIL(qPrintable(QStringLiteral("segments differ on %1")
                                     .arg(QString::fromLatin1(subject.toUtf8().toPercentEncoding(" ")))));
            }
        }
        icu.close(reference);
    }

    // The constructs that differ, one by one, with ICU's answer written out.
    void dialectConstructs_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<unsigned>("options");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("matches");
        const unsigned none = NoPatternOptions;
        // The expected booleans are ICU's answers. Each row isolates one construct: \s, the dot,
        // $, \b or \d.
        QTest::newRow("\\s takes next line") << "a\\sb" << none << "a\u0085b" << true;
        QTest::newRow("\\s takes vertical tab") << "a\\sb" << none << "a\u000Bb" << true;
        QTest::newRow("\\s not Mongolian separator") << "a\\sb" << none << "a\u180Eb" << false;
        QTest::newRow(". stops at line separator") << "a.b" << none << "a\u2028b" << false;
        QTest::newRow(". stops at CR") << "a.b" << none << "a\rb" << false;
        QTest::newRow("dot-all . takes CR LF as one")
            << "a.b" << unsigned(DotMatchesLineSeparators) << "a\r\nb" << true;
        QTest::newRow("$ before a final CR") << "a$" << none << "a\r" << true;
        QTest::newRow("$ before a final line separator") << "a$" << none << "a\u2028" << true;
        QTest::newRow("$ not inside a final CR LF") << "\\r$" << none << "a\r\n" << false;
        QTest::newRow("\\b not before a combining mark") << "two\\b" << none << "two\u0301" << false;
        QTest::newRow("\\b before superscript two") << "two\\b" << none << "two\u00B2" << true;
        QTest::newRow("\\b looks past a format character") << "\\btwo" << none << "x\u200Btwo" << false;
        QTest::newRow("\\b after a space and a mark") << "\\btwo" << none << " \u0301two" << true;
        QTest::newRow("\\b underscore is a word character") << "\\btwo" << none << "_two" << false;
        QTest::newRow("\\d Arabic-Indic digit") << "^\\d$" << none << "\u0663" << true;
    }
    // Checks only the rewritten expression against the tabled ICU answer, asking whether it
    // matches anywhere in the subject. Unlike the other two tests, this one runs without ICU
    // loaded.
    void dialectConstructs() {
        QFETCH(QString, pattern);
        QFETCH(unsigned, options);
        QFETCH(QString, subject);
        QFETCH(bool, matches);
        const QRegularExpression expression = makeRegularExpression(pattern, options);
        QVERIFY(expression.isValid());
        QCOMPARE(expression.match(subject).hasMatch(), matches);
    }
};

QTEST_GUILESS_MAIN(tst_RuleDialect)
#include "tst_RuleDialect.moc"
