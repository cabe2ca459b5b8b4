#include "dictation/TranscriptFormatter.h"

#include "text/TextRules.h"

#include <QHash>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------------------------------------------
// Rule dialect.
//
// The transcript rules are written for ICU regular expressions. QRegularExpression is PCRE2, whose syntax is the
// same for everything the rules use but whose meaning differs for a handful of constructs. Each one is rewritten
// below into PCRE2 that matches exactly what ICU matches (checked against ICU itself in tst_PatternPort):
//
//   \s  ICU: the White_Space property (includes NEL U+0085 and vertical tab; excludes U+180E).
//       PCRE2 without UCP: ASCII only; with UCP: also U+180E. Written as \p{White_Space}.
//   \d  ICU: \p{Nd}. PCRE2 without UCP: ASCII digits only. Written as \p{Nd}.
//   \w  ICU: [\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200C\u200D]. PCRE2 (UCP): letters, all numbers, underscore.
//   \b  ICU: a change between ICU word and non-word characters, where combining marks (Grapheme_Extend) and
//       format characters (Cf) are looked past, and no boundary falls just before one of them. Written with
//       look-arounds over ICU's word set; PCRE2's look-behind has a fixed length, so up to three such characters
//       in a row are looked past (more never occur in speech transcripts).
//   .   ICU: any character but the line ends LF, VT, FF, CR, NEL, LS and PS; with the dot-all option anything,
//       a CR LF pair being one step. PCRE2: anything but LF.
//   $   ICU (not multi-line): the end of the text, or just before one line end that closes it (not between the
//       CR and LF of a final pair). PCRE2: the end, or before a final LF only.
//
// ^, (?i), \p{..}, look-arounds, lazy quantifiers and classes mean the same in both. ICU's case-insensitive
// matching also folds a literal "ss" against «ß» and "fi" against the ligature «ﬁ»; PCRE2 folds one character at
// a time, so those two spellings (which a recogniser never writes) are the one known difference left.
// Replacement templates are written directly in Qt's form ("\\1" for ICU's "$1").
// ---------------------------------------------------------------------------------------------------------------

namespace {

const QString kWordSet = QStringLiteral("\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}");
const QString kLineEnds = QStringLiteral("\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}");

QString wordClass() {
    return QLatin1Char('[') + kWordSet + QLatin1Char(']');
}

QString transparentClass() {
    return QStringLiteral("[\\p{Grapheme_Extend}\\p{Cf}]");
}

// ICU's \b as PCRE2.
QString wordBoundary() {
    static const QString boundary = [] {
        const QString w = wordClass();
        const QString e = transparentClass();
        const QString solidWord = QStringLiteral("(?!") + e + QLatin1Char(')') + w;
        // The nearest character before the position that is not looked past is a word character.
        const QString wordBefore = QStringLiteral("(?<=") + solidWord + QLatin1Char('|') + solidWord + e +
                                   QLatin1Char('|') + solidWord + e + e + QLatin1Char('|') + solidWord + e + e + e +
                                   QLatin1Char(')');
        return QStringLiteral("(?:(?!") + e + QStringLiteral(")(?:(?=") + w + QStringLiteral(")(?!") + wordBefore +
               QStringLiteral(")|(?!") + w + QLatin1Char(')') + wordBefore + QStringLiteral("))");
    }();
    return boundary;
}

QString endAnchor() {
    return QStringLiteral("(?=(?:\\r\\n|[") + kLineEnds + QStringLiteral("])?\\z)(?!(?<=\\r)\\n)");
}

// Copies an escape's braced argument (\p{..}, \x{..}, \N{..}) from position i (just after the letter).
qsizetype copyBraced(const QString& pattern, qsizetype i, QString& out) {
    if (i < pattern.size() && pattern.at(i) == QLatin1Char('{')) {
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i);
        const qsizetype end = close < 0 ? pattern.size() : close + 1;
        out += pattern.mid(i, end - i);
        return end;
    }
    return i;
}

} // namespace

QString translatePattern(const QString& pattern, unsigned options) {
    const bool dotAll = options & DotMatchesLineSeparators;
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar e = pattern.at(i + 1);
            i += 2;
            switch (e.unicode()) {
            case 's':
                out += QStringLiteral("\\p{White_Space}");
                break;
            case 'S':
                out += QStringLiteral("\\P{White_Space}");
                break;
            case 'd':
                out += QStringLiteral("\\p{Nd}");
                break;
            case 'D':
                out += QStringLiteral("\\P{Nd}");
                break;
            case 'w':
                out += inClass ? kWordSet : wordClass();
                break;
            case 'W':
                // Only meaningful outside a class; inside one PCRE2 cannot subtract a set, so it is left as is.
                out += inClass ? QStringLiteral("\\W") : QStringLiteral("[^") + kWordSet + QLatin1Char(']');
                break;
            case 'b':
            case 'B':
                // Inside a class both engines read \b as a backspace.
                if (inClass)
                    out += QLatin1Char('\\') + e;
                else if (e == QLatin1Char('b'))
                    out += wordBoundary();
                else
                    out += QStringLiteral("(?!") + wordBoundary() + QLatin1Char(')');
                break;
            case 'p':
            case 'P':
            case 'x':
            case 'N':
                out += QLatin1Char('\\');
                out += e;
                i = copyBraced(pattern, i, out);
                break;
            case 'Q': {
                // A quoted run is copied untouched, up to and including its \E.
                const qsizetype close = pattern.indexOf(QStringLiteral("\\E"), i);
                const qsizetype end = close < 0 ? n : close + 2;
                out += QStringLiteral("\\Q") + pattern.mid(i, end - i);
                i = end;
                break;
            }
            default:
                out += c;
                out += e;
                break;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            out += c;
        } else if (c == QLatin1Char('[')) {
            inClass = true;
            out += c;
            // A negating ^ belongs to the opening bracket.
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('^')) {
                out += QLatin1Char('^');
                ++i;
            }
        } else if (c == QLatin1Char('.')) {
            out += dotAll ? QStringLiteral("(?:\\r\\n|(?s:.))") : QStringLiteral("[^") + kLineEnds + QLatin1Char(']');
        } else if (c == QLatin1Char('$')) {
            out += endAnchor();
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

// Compiling a rule costs far more than running it (ICU's word boundary alone is a large PCRE2 construct), and a
// long transcript runs the same few dozen rules over hundreds of sentences. Compiled rules are therefore kept per
// thread, keyed by pattern text and options: compiling is deterministic, so a kept expression matches exactly as
// a fresh one would. Per thread, so that no lock is taken and no expression object is shared between threads.
namespace {
using PatternKey = QPair<QString, unsigned>;
QHash<PatternKey, QRegularExpression>& keptExpressions() {
    thread_local QHash<PatternKey, QRegularExpression> kept;
    return kept;
}
} // namespace

QList<QPair<QString, unsigned>> patternsCompiledOnThisThread() {
    return keptExpressions().keys();
}

QRegularExpression makeRegularExpression(const QString& pattern, unsigned options) {
    // Every pattern comes from the formatter's and the rules' constants; the bound only guards against misuse.
    constexpr qsizetype kMaxKept = 256;
    QHash<PatternKey, QRegularExpression>& kept = keptExpressions();
    const PatternKey key(pattern, options);
    const auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    QRegularExpression expression(translatePattern(pattern, options));
    // Compiling happens on first use; force it so that a bad pattern is known here.
    (void)expression.isValid();
    if (kept.size() >= kMaxKept)
        kept.clear();
    kept.insert(key, expression);
    return expression;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

struct Tables {
    QString sentenceTerminators = QStringLiteral(".!?");
    QString closingPunctuation = QStringLiteral(")]}\"\u201D\u2019");
    QList<std::pair<QString, QString>> numberWords;
    QList<std::pair<QStringList, QString>> spokenPunctuation;
    QString numberWordPattern;

    Tables() {
        const char* words[] = {"zero",     "one",     "two",     "three",     "four",     "five",     "six",
                               "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
                               "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
        for (int value = 0; value <= 20; ++value)
            numberWords.append({QString::fromLatin1(words[value]), QString::number(value)});
        spokenPunctuation = {
            {{QStringLiteral("exclamation point"), QStringLiteral("exclamation mark")}, QStringLiteral("!")},
            {{QStringLiteral("question mark")}, QStringLiteral("?")},
            {{QStringLiteral("full stop"), QStringLiteral("period")}, QStringLiteral(".")},
            {{QStringLiteral("semicolon")}, QStringLiteral(";")},
            {{QStringLiteral("colon")}, QStringLiteral(":")},
            {{QStringLiteral("ellipsis")}, QStringLiteral("\u2026")},
        };
        QStringList keys;
        for (const auto& entry : numberWords)
            keys.append(entry.first);
        // Longest first, so that "seventeen" is tried before "seven".
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        numberWordPattern = QStringLiteral("(?i)\\b(") + keys.join(QLatin1Char('|')) + QStringLiteral(")\\b");
    }

    QString digitsFor(const QString& word) const {
        const QString lower = word.toLower();
        for (const auto& entry : numberWords)
            if (entry.first == lower)
                return entry.second;
        return {};
    }
};

// Built once per process; C++ guarantees the one-time initialisation is thread-safe.
const Tables& tables() {
    static const Tables instance;
    return instance;
}

bool isBoundaryUnit(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'!' || u == u'.' || u == u'?';
}

bool isTerminator(char32_t c) {
    return c == U'.' || c == U'!' || c == U'?';
}

bool isClosing(char32_t c) {
    return c == U')' || c == U']' || c == U'}' || c == U'"' || c == U'\u201D' || c == U'\u2019';
}

// Replaces every match of a rule; a rule that does not compile leaves the text as it was.
QString replaceAll(const QString& text, const QString& pattern, const QString& replacement,
                   unsigned options = NoPatternOptions) {
    const QRegularExpression expression = makeRegularExpression(pattern, options);
    if (!expression.isValid())
        return text;
    QString result = text;
    result.replace(expression, replacement);
    return result;
}

const QString kFillerWordsPattern = QStringLiteral("(?i)(?<![\\p{L}\\p{N}])(?:um+|uh+|erm+)(?:,\\s*|\\s+)");

// Each ICU template "$1" is "\\1" here.
const std::pair<QString, QString> kSpokenSymbolRules[] = {
    {QStringLiteral("(?i)\\s+comma\\b"), QStringLiteral(",")},
    {QStringLiteral("(?i)\\s+(?:open parenthesis|open paren)\\b"), QStringLiteral(" (")},
    {QStringLiteral("(?i)\\s+(?:close parenthesis|close paren)\\b"), QStringLiteral(")")},
    {QStringLiteral("(?i)\\s+(?:quotation mark|quote)\\b"), QStringLiteral(" \u201C")},
    {QStringLiteral("(?i)\\s+em[ -]?dash\\b"), QStringLiteral(" \u2014")},
    {QStringLiteral("(?i)\\s+dash\\b"), QStringLiteral(" \u2014")},
    {QStringLiteral("(?i)\\s+ampersand\\b"), QStringLiteral(" &")},
    {QStringLiteral("(?i)\\s+percent sign\\b"), QStringLiteral("%")},
};

// Tens joined to a unit word, by a space or by a hyphen: «twenty one», «twenty-one».
const QString kTensPattern = QStringLiteral("(?i)\\btwenty(?:\\s+|-)(one|two|three|four|five|six|seven|eight|nine)\\b");

const std::pair<QString, QString> kTidySpacingRules[] = {
    {QStringLiteral("[ \\t]+([,.;:!?])"), QStringLiteral("\\1")},
    // One space after the mark, except inside a number («1,000», «10:30») and inside a run of sentence marks
    // («Really?!», «Wait!!»).
    {QStringLiteral("([,;:!?])(?=[^\\s\\n)\\]}\u201D\u2019.!?])(?!(?<=\\d[,;:!?])\\d)"), QStringLiteral("\\1 ")},
    {QStringLiteral("\\(\\s+"), QStringLiteral("(")},
    {QStringLiteral("\\s+\\)"), QStringLiteral(")")},
    {QStringLiteral("[ \\t]{2,}"), QStringLiteral(" ")},
    {QStringLiteral("\\n[ \\t]+"), QStringLiteral("\n")},
    {QStringLiteral("[ \\t]+\\n"), QStringLiteral("\n")},
    {QStringLiteral("\\n{3,}"), QStringLiteral("\n\n")},
};

const QString kSegmentPattern = QStringLiteral(".+?(?:[.!?](?=\\s|$)|\\n+|$)");

QList<QRegularExpressionMatch> allMatches(const QRegularExpression& expression, const QString& text) {
    QList<QRegularExpressionMatch> matches;
    if (!expression.isValid())
        return matches;
    auto it = expression.globalMatch(text);
    while (it.hasNext())
        matches.append(it.next());
    return matches;
}

} // namespace

FormattedTranscript formatTranscript(const QString& text, bool smart) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString trimmed = normalized.trimmed();
    if (trimmed.isEmpty())
        return {text, QString()};
    if (!smart)
        return {text, trimmed};

    QString s = replaceAll(TextRules::withValidUtf16(trimmed), kFillerWordsPattern, QString());
    s = convertNumberWords(s);
    s = applySpokenCommands(s);
    for (const auto& [pattern, replacement] : kSpokenSymbolRules)
        s = replaceAll(s, pattern, replacement);
    return {text, tidySpacing(s)};
}

QString convertNumberWords(const QString& text) {
    const QList<TextRange> ranges = sentenceRanges(text);
    if (ranges.isEmpty())
        return text;
    const Tables& t = tables();
    QString result = text;
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range) {
        QString sentence = result.mid(range->location, range->length);
        const QRegularExpression words = makeRegularExpression(t.numberWordPattern);
        if (allMatches(words, sentence).size() < 2)
            continue;

        const QRegularExpression tens = makeRegularExpression(kTensPattern);
        const QList<QRegularExpressionMatch> tensMatches = allMatches(tens, sentence);
        for (auto m = tensMatches.crbegin(); m != tensMatches.crend(); ++m) {
            const QString digits = t.digitsFor(m->captured(1));
            bool ok = false;
            const int unit = digits.toInt(&ok);
            if (!ok)
                continue;
            sentence.replace(m->capturedStart(0), m->capturedLength(0), QString::number(20 + unit));
        }

        const QRegularExpression wordsAgain = makeRegularExpression(t.numberWordPattern);
        const QList<QRegularExpressionMatch> wordMatches = allMatches(wordsAgain, sentence);
        for (auto m = wordMatches.crbegin(); m != wordMatches.crend(); ++m) {
            const QString digits = t.digitsFor(m->captured(1));
            if (!digits.isEmpty())
                sentence.replace(m->capturedStart(0), m->capturedLength(0), digits);
        }
        result.replace(range->location, range->length, sentence);
    }
    return result;
}

QList<TextRange> sentenceRanges(const QString& text) {
    QList<TextRange> ranges;
    if (text.isEmpty())
        return ranges;
    qsizetype p = 0;
    while (p < text.size()) {
        const TextRange r = sentenceRange(p, text);
        // A stretch of white space between two marks («.\n», «. .», a blank line) is no sentence, but the
        // sentences after it still count.
        if (r.length >= 1)
            ranges.append(r);
        p = r.end();
    }
    return ranges;
}

TextRange sentenceRange(qsizetype position, const QString& text) {
    const qsizetype n = text.size();
    const qsizetype start = std::clamp<qsizetype>(position, 0, std::max<qsizetype>(n - 1, 0));
    qsizetype b = start;
    while (b > 0 && !isBoundaryUnit(text.at(b - 1)))
        --b;
    qsizetype e = start;
    while (e < n) {
        const QChar unit = text.at(e);
        ++e;
        if (isBoundaryUnit(unit))
            break;
    }
    // A surrogate half is never white space, so a sentence may begin with an emoji.
    while (b < e && text.at(b).isSpace())
        ++b;
    return {b, std::max<qsizetype>(e - b, 0)};
}

QString applySpokenCommands(const QString& input) {
    // Unsearchable text would give no segments, and so lose every word.
    const QString text = TextRules::withValidUtf16(input);
    QStringList segments;
    const QRegularExpression segmentExpression = makeRegularExpression(kSegmentPattern, DotMatchesLineSeparators);
    if (segmentExpression.isValid()) {
        for (const QRegularExpressionMatch& m : allMatches(segmentExpression, text))
            segments.append(m.captured(0));
    } else {
        segments.append(text);
    }
    if (segments.isEmpty())
        return QString();

    const Tables& t = tables();
    const auto is = [](const QString& command, std::initializer_list<const char*> phrases) {
        for (const char* phrase : phrases)
            if (TextRules::canonicallyEqual(command, QString::fromLatin1(phrase)))
                return true;
        return false;
    };

    QString result;
    for (const QString& segment : segments) {
        const QString command = TextRules::trimmedOfMarks(segment.trimmed(), t.sentenceTerminators).trimmed().toLower();
        if (is(command, {"new line", "next line", "line break"})) {
            result = TextRules::trimmedWhitespace(result) + QLatin1Char('\n');
        } else if (is(command, {"new paragraph"})) {
            result = TextRules::trimmedWhitespace(result) + QStringLiteral("\n\n");
        } else if (is(command, {"put that sentence in parentheses", "put the last sentence in parentheses",
                                "parenthesize that sentence", "parenthesize the last sentence"})) {
            result = wrapLastSentence(result, QStringLiteral("("), QStringLiteral(")"));
        } else if (is(command, {"put that sentence in quotes", "put the last sentence in quotes", "quote that sentence",
                                "quote the last sentence"})) {
            result = wrapLastSentence(result, QStringLiteral("\u201C"), QStringLiteral("\u201D"));
        } else if (is(command, {"scratch that", "delete that"})) {
            result = removeLastSentence(result);
        } else {
            bool punctuated = false;
            for (const auto& [phrases, mark] : t.spokenPunctuation) {
                for (const QString& phrase : phrases) {
                    if (TextRules::canonicallyEqual(command, phrase)) {
                        result = appendSpokenPunctuation(result, mark);
                        punctuated = true;
                        break;
                    }
                }
                if (punctuated)
                    break;
            }
            if (punctuated)
                continue;
            if (!result.isEmpty() && !TextRules::endsWithCharacter(result, QLatin1Char('\n')) &&
                !TextRules::startsWithCharacter(segment, QLatin1Char(' ')))
                result += QLatin1Char(' ');
            result += segment;
        }
    }
    return result;
}

SplitSentence splitTrailingPunctuation(const QString& sentence) {
    QString t = sentence.trimmed();
    QString trailing;
    while (!t.isEmpty() && isTerminator(TextRules::lastScalar(t))) {
        const qsizetype length = TextRules::lastCharacterLength(t);
        trailing.prepend(t.right(length));
        t.chop(length);
    }
    return {TextRules::trimmedWhitespace(t), trailing};
}

namespace {

// The last sentence of a trimmed text together with its whole closing run of marks: «Wait...» and «Really?!» are
// one sentence each, not a sentence followed by a lone «.» or «!».
TextRange lastSentenceRange(const QString& t) {
    qsizetype k = t.size();
    while (k > 0 && isTerminator(t.at(k - 1).unicode()))
        --k;
    if (k == t.size() || k == 0)
        return sentenceRange(std::max<qsizetype>(t.size() - 1, 0), t);
    // A run on a line of its own closes nothing before it: the line above is another sentence.
    if (isBoundaryUnit(t.at(k - 1)))
        return {k, t.size() - k};
    const TextRange r = sentenceRange(k - 1, t);
    return {r.location, t.size() - r.location};
}

} // namespace

QString wrapLastSentence(const QString& text, const QString& opening, const QString& closing) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return text;
    const TextRange r = lastSentenceRange(t);
    const SplitSentence split = splitTrailingPunctuation(t.mid(r.location, r.length));
    t.replace(r.location, r.length, opening + split.body + closing + split.trailing);
    return t;
}

QString removeLastSentence(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    const TextRange r = lastSentenceRange(t);
    t.remove(r.location, r.length);
    return t.trimmed();
}

QString appendSpokenPunctuation(const QString& text, const QString& mark) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return mark;
    QString closers;
    while (!t.isEmpty() && isClosing(TextRules::lastScalar(t))) {
        const qsizetype length = TextRules::lastCharacterLength(t);
        closers.prepend(t.right(length));
        t.chop(length);
    }
    while (!t.isEmpty() && isTerminator(TextRules::lastScalar(t)))
        t.chop(TextRules::lastCharacterLength(t));
    return t + closers + mark;
}

QString tidySpacing(const QString& text) {
    QString s = text;
    for (const auto& [pattern, replacement] : kTidySpacingRules)
        s = replaceAll(s, pattern, replacement);
    return s.trimmed();
}
