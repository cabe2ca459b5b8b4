#include "dictation/TranscriptFormatter.h"

#include "base/TextRules.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

// ---------------------------------------------------------------------------------------------------------------
// Rule dialect.
//
// The transcript rules are written for ICU regular expressions. QRegularExpression is PCRE2, whose syntax is the
// same for everything the rules use but whose meaning differs for a handful of constructs. Each one is rewritten
// below into PCRE2 that matches exactly what ICU matches (checked against ICU itself in tst_RuleDialect):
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

namespace {

// Replaces each match by what `replacement` gives for it (nullopt keeps the match), building the result in one
// pass: replacing in place one match after another would move the rest of the text each time.
QString replacedMatches(const QString& text, const QList<QRegularExpressionMatch>& matches,
                        const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& replacement) {
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& m : matches) {
        const std::optional<QString> with = replacement(m);
        if (!with)
            continue;
        result += QStringView(text).mid(copied, m.capturedStart(0) - copied);
        result += *with;
        copied = m.capturedEnd(0);
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

QString convertNumberWords(const QString& text) {
    const QList<TextRange> ranges = sentenceRanges(text);
    if (ranges.isEmpty())
        return text;
    const Tables& t = tables();
    // Sentences are changed independently, so the text is rebuilt front to back from the unchanged stretches and
    // the changed sentences.
    QString result;
    qsizetype copied = 0;
    for (const TextRange& range : ranges) {
        QString sentence = text.mid(range.location, range.length);
        const QRegularExpression words = makeRegularExpression(t.numberWordPattern);
        if (allMatches(words, sentence).size() < 2)
            continue;

        const QRegularExpression tens = makeRegularExpression(kTensPattern);
        sentence = replacedMatches(sentence, allMatches(tens, sentence),
                                   [&t](const QRegularExpressionMatch& m) -> std::optional<QString> {
                                       bool ok = false;
                                       const int unit = t.digitsFor(m.captured(1)).toInt(&ok);
                                       if (!ok)
                                           return std::nullopt;
                                       return QString::number(20 + unit);
                                   });

        const QRegularExpression wordsAgain = makeRegularExpression(t.numberWordPattern);
        sentence = replacedMatches(sentence, allMatches(wordsAgain, sentence),
                                   [&t](const QRegularExpressionMatch& m) -> std::optional<QString> {
                                       const QString digits = t.digitsFor(m.captured(1));
                                       if (digits.isEmpty())
                                           return std::nullopt;
                                       return digits;
                                   });
        result += QStringView(text).mid(copied, range.location - copied);
        result += sentence;
        copied = range.end();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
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

namespace {

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == 0x0B || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Whether only one line end (a CR LF pair counting as one) follows position q, or nothing; never between the CR
// and the LF of a pair.
bool atTextEnd(const QString& text, qsizetype q) {
    const qsizetype n = text.size();
    if (q == n)
        return true;
    if (q > 0 && text.at(q - 1) == u'\r' && text.at(q) == u'\n')
        return false;
    if (q + 1 == n)
        return isLineEnd(text.at(q));
    return q + 2 == n && text.at(q) == u'\r' && text.at(q + 1) == u'\n';
}

// One step over a character: a CR LF pair and a surrogate pair are one step each.
qsizetype characterStep(const QString& text, qsizetype q) {
    if (q + 1 < text.size()) {
        const QChar c = text.at(q);
        const QChar next = text.at(q + 1);
        if ((c == u'\r' && next == u'\n') || (c.isHighSurrogate() && next.isLowSurrogate()))
            return 2;
    }
    return 1;
}

// QTextBoundaryFinder reads the whole text it is given, so asking it about the end of a long text costs the
// whole length each time. A break before white space is certain (unless a CR LF pair or a prepended mark joins
// across it), and no character after such a break looks back past it, so the text from the last such break
// ends in the same characters as the whole text.
bool joinsWithNext(QChar c) {
    // The prepended concatenation marks of the Basic Multilingual Plane (Arabic, Syriac, Malayalam); the others
    // lie beyond it and so arrive as a surrogate.
    const char16_t u = c.unicode();
    return c.isSurrogate() || (u >= 0x0600 && u <= 0x0605) || u == 0x06DD || u == 0x070F || u == 0x0890 ||
           u == 0x0891 || u == 0x08E2 || u == 0x0D4E;
}

QString lastWords(const QString& s) {
    for (qsizetype j = s.size() - 1; j >= 1; --j) {
        const QChar c = s.at(j);
        const QChar before = s.at(j - 1);
        if (c.isSpace() && !joinsWithNext(before) && !(before == u'\r' && c == u'\n'))
            return s.mid(j);
    }
    return s;
}

bool isBlank(const QString& s) {
    for (qsizetype i = s.size(); i > 0; --i)
        if (!s.at(i - 1).isSpace())
            return false;
    return true;
}

// QString::trimmed() in place: the text usually only loses a little at its end, so it is not copied.
void trim(QString& s, bool (*isTrimmed)(QChar)) {
    qsizetype end = s.size();
    while (end > 0 && isTrimmed(s.at(end - 1)))
        --end;
    qsizetype begin = 0;
    while (begin < end && isTrimmed(s.at(begin)))
        ++begin;
    s.truncate(end);
    if (begin > 0)
        s.remove(0, begin);
}

void trimWhiteSpace(QString& s) {
    trim(s, [](QChar c) { return c.isSpace(); });
}

void trimSpacesAndTabs(QString& s) {
    trim(s, [](QChar c) { return TextRules::isWhitespace(c.unicode()); });
}

} // namespace

QList<TextRange> spokenSegments(const QString& text) {
    QList<TextRange> segments;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        // At least one character, then up to the first terminator: a sentence mark before white space or the
        // end, a run of line feeds, or the end of the text.
        qsizetype q = p + characterStep(text, p);
        for (;;) {
            if (q < n) {
                const QChar c = text.at(q);
                if ((c == u'.' || c == u'!' || c == u'?') &&
                    (q + 1 == n || text.at(q + 1).isSpace() || atTextEnd(text, q + 1))) {
                    ++q;
                    break;
                }
                if (c == u'\n') {
                    while (q < n && text.at(q) == u'\n')
                        ++q;
                    break;
                }
            }
            if (atTextEnd(text, q))
                break;
            q += characterStep(text, q);
        }
        segments.append({p, q - p});
        p = q;
    }
    return segments;
}

namespace {

void wrapLastSentenceIn(QString& text, const QString& opening, const QString& closing);
void removeLastSentenceIn(QString& text);
void appendSpokenPunctuationTo(QString& text, const QString& mark);

} // namespace

QString applySpokenCommands(const QString& input) {
    // Text with an unpaired surrogate is repaired first, as the other rules see it.
    const QString text = TextRules::withValidUtf16(input);
    const QList<TextRange> segments = spokenSegments(text);
    if (segments.isEmpty())
        return QString();

    const Tables& t = tables();
    // Every phrase is plain ASCII, its own canonical form, so one normalisation of the command serves them all.
    const auto is = [](const QString& command, std::initializer_list<const char*> phrases) {
        for (const char* phrase : phrases)
            if (command == QLatin1String(phrase))
                return true;
        return false;
    };

    // The result is edited in place: each command touches only its end, so a long transcript costs its length.
    QString result;
    for (const TextRange& range : segments) {
        const QString segment = text.mid(range.location, range.length);
        const QString command = TextRules::canonicalForm(
            TextRules::trimmedOfMarks(segment.trimmed(), t.sentenceTerminators).trimmed().toLower());
        if (is(command, {"new line", "next line", "line break"})) {
            trimSpacesAndTabs(result);
            result += QLatin1Char('\n');
        } else if (is(command, {"new paragraph"})) {
            trimSpacesAndTabs(result);
            result += QStringLiteral("\n\n");
        } else if (is(command, {"put that sentence in parentheses", "put the last sentence in parentheses",
                                "parenthesize that sentence", "parenthesize the last sentence"})) {
            wrapLastSentenceIn(result, QStringLiteral("("), QStringLiteral(")"));
        } else if (is(command, {"put that sentence in quotes", "put the last sentence in quotes", "quote that sentence",
                                "quote the last sentence"})) {
            wrapLastSentenceIn(result, QStringLiteral("\u201C"), QStringLiteral("\u201D"));
        } else if (is(command, {"scratch that", "delete that"})) {
            removeLastSentenceIn(result);
        } else {
            bool punctuated = false;
            for (const auto& [phrases, mark] : t.spokenPunctuation) {
                for (const QString& phrase : phrases) {
                    if (command == phrase) {
                        appendSpokenPunctuationTo(result, mark);
                        punctuated = true;
                        break;
                    }
                }
                if (punctuated)
                    break;
            }
            if (punctuated)
                continue;
            if (!result.isEmpty() && !TextRules::endsWithCharacter(lastWords(result), QLatin1Char('\n')) &&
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
        const qsizetype length = TextRules::lastCharacterLength(lastWords(t));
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

void wrapLastSentenceIn(QString& text, const QString& opening, const QString& closing) {
    if (isBlank(text))
        return;
    trimWhiteSpace(text);
    const TextRange r = lastSentenceRange(text);
    const SplitSentence split = splitTrailingPunctuation(text.mid(r.location, r.length));
    text.replace(r.location, r.length, opening + split.body + closing + split.trailing);
}

void removeLastSentenceIn(QString& text) {
    trimWhiteSpace(text);
    if (text.isEmpty())
        return;
    const TextRange r = lastSentenceRange(text);
    text.remove(r.location, r.length);
    trimWhiteSpace(text);
}

void appendSpokenPunctuationTo(QString& text, const QString& mark) {
    trimWhiteSpace(text);
    if (text.isEmpty()) {
        text = mark;
        return;
    }
    QString closers;
    while (!text.isEmpty() && isClosing(TextRules::lastScalar(text))) {
        const qsizetype length = TextRules::lastCharacterLength(lastWords(text));
        closers.prepend(text.right(length));
        text.chop(length);
    }
    while (!text.isEmpty() && isTerminator(TextRules::lastScalar(text)))
        text.chop(TextRules::lastCharacterLength(lastWords(text)));
    text += closers;
    text += mark;
}

} // namespace

QString wrapLastSentence(const QString& text, const QString& opening, const QString& closing) {
    QString t = text;
    wrapLastSentenceIn(t, opening, closing);
    return t;
}

QString removeLastSentence(const QString& text) {
    QString t = text;
    removeLastSentenceIn(t);
    return t;
}

QString appendSpokenPunctuation(const QString& text, const QString& mark) {
    QString t = text;
    appendSpokenPunctuationTo(t, mark);
    return t;
}

QString tidySpacing(const QString& text) {
    QString s = text;
    for (const auto& [pattern, replacement] : kTidySpacingRules)
        s = replaceAll(s, pattern, replacement);
    return s.trimmed();
}
