/*
 * Unicode text helpers that work on grapheme clusters and canonical (NFD) forms rather than raw
 * UTF-16 units. They cover newline and whitespace tests, trimming, line splitting, canonical
 * comparison, first and last scalars and clusters, suffix tests and the repair of lone surrogates.
 * The cluster helpers measure text with QTextBoundaryFinder, and the character tests build on
 * them.
 */
#include "base/TextRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextRules {

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    // LF, VT, FF and CR, then NEL, then the Unicode line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isWhitespace(char32_t c) {
    // Only tab and space separators (category Zs) count, so a newline is not whitespace here.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimmedOf(const QString& text, const std::function<bool(QChar)>& inSet) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && inSet(text.at(begin)))
        ++begin;
    while (end > begin && inSet(text.at(end - 1)))
        --end;
    // The original string comes back when nothing is trimmed; a text made only of set characters
    // gives an empty string.
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString trimmedWhitespace(const QString& text) {
    return trimmedOf(text, [](QChar c) { return isWhitespace(c); });
}

QString trimmedOfMarks(const QString& text, const QString& marks) {
    return trimmedOf(text, [&marks](QChar c) { return marks.contains(c); });
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // Each newline character ends a line on its own, so "a\r\nb" gives "a", "", "b". An empty text
    // gives one empty line, and a trailing newline gives a final empty line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString canonicalForm(const QString& text) {
    return text.normalized(QString::NormalizationForm_D);
}

namespace {

// A character whose canonical form is itself and that no mark before it reorders with: the canonical form of a text
// is that of the text before it followed by that of the text from it.
bool startsCanonicalSegment(const QString& text, qsizetype i) {
    if (i == 0 || i == text.size())
        return true;
    const QChar c = text.at(i);
    return !c.isSurrogate() && c.combiningClass() == 0 && c.decompositionTag() == QChar::NoDecomposition;
}

} // namespace

bool canonicallyEqual(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // A note's text compared after every key is the same text but for a few characters: only the stretch where the
    // two differ needs its canonical form, cut at points where the canonical form may be cut.
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = std::mismatch(a.cbegin(), a.cbegin() + shorter, b.cbegin()).first - a.cbegin();
    qsizetype suffix = 0;
    // The bound shorter - prefix keeps the prefix and suffix from overlapping in the shorter
    // string.
    while (suffix < shorter - prefix && a.at(a.size() - 1 - suffix) == b.at(b.size() - 1 - suffix))
        ++suffix;
    // Both cuts move outward to segment starts in both strings. For example, "xé" and "x" + "e" +
    // U+0301 first differ at index 1, but é decomposes, so the prefix drops to 0 and the whole
    // strings match in NFD.
    while (prefix > 0 && !(startsCanonicalSegment(a, prefix) && startsCanonicalSegment(b, prefix)))
        --prefix;
    while (suffix > 0 &&
           !(startsCanonicalSegment(a, a.size() - suffix) && startsCanonicalSegment(b, b.size() - suffix)))
        --suffix;
    return canonicalForm(a.mid(prefix, a.size() - suffix - prefix)) ==
           canonicalForm(b.mid(prefix, b.size() - suffix - prefix));
}

char32_t lastScalar(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    const QChar last = text.at(n - 1);
    // An unpaired surrogate is returned as its own code unit.
    if (last.isLowSurrogate() && n >= 2 && text.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(n - 2), last);
    return last.unicode();
}

char32_t firstScalar(const QString& text) {
    if (text.isEmpty())
        return 0;
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() >= 2 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(1));
    return first.unicode();
}

qsizetype firstCharacterLength(const QString& text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(0);
    const qsizetype next = finder.toNextBoundary();
    // The length is counted in UTF-16 units: "e" + U+0301 + "x" gives 2. The whole text is used
    // when no boundary is found.
    return next < 0 ? text.size() : next;
}

qsizetype lastCharacterLength(const QString& text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? text.size() : text.size() - previous;
}

bool startsWithCharacter(const QString& text, QChar c) {
    // This is true only when c is a cluster by itself, so "e" followed by U+0301 does not start
    // with 'e'.
    return !text.isEmpty() && text.at(0) == c && firstCharacterLength(text) == 1;
}

bool endsWithCharacter(const QString& text, QChar c) {
    return !text.isEmpty() && text.back() == c && lastCharacterLength(text) == 1;
}

bool hasCharacterSuffix(const QString& text, const QString& suffix) {
    if (suffix.isEmpty())
        return true;
    const QString whole = canonicalForm(text);
    const QString tail = canonicalForm(suffix);
    // The match must also begin on a cluster boundary. For text "é" and suffix U+0301, the NFD
    // text ends with the suffix, but position 1 lies inside the cluster, so the answer is false.
    if (!whole.endsWith(tail))
        return false;
    const qsizetype start = whole.size() - tail.size();
    if (start == 0)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    finder.setPosition(start);
    return finder.isAtBoundary();
}

QString prefixCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // A count of 0 or less gives an empty string, and a text with fewer clusters than count is
    // returned whole.
    for (int n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString upperFirstCharacter(const QString& text) {
    const qsizetype first = firstCharacterLength(text);
    if (first == 0)
        return text;
    return text.left(first).toUpper() + text.mid(first);
}

QString withValidUtf16(const QString& text) {
    if (QStringView(text).isValidUtf16())
        return text;
    QString repaired = text;
    // A valid high-low pair is stepped over as a whole, and every other surrogate becomes U+FFFD,
    // so the length never changes.
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        const QChar c = repaired.at(i);
        if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            repaired[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

} // namespace TextRules
