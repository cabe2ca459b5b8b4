/*
 * Provides Unicode-aware character tests, trims and repairs for the dictation rules. Scalar
 * helpers join a surrogate pair into one code point. Length helpers ask QTextBoundaryFinder for
 * grapheme boundaries. The start and end tests combine both views. Trimming works per UTF-16 unit.
 */
#include "TextCharacters.h"

#include <QTextBoundaryFinder>

namespace chars {

bool isSpaceOrTab(char32_t c) {
    // The tab is a control character, not Separator_Space, so it is tested by hand, while line
    // ends such as LF and U+2028 stay excluded.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

char32_t lastScalar(const QString& s) {
    const qsizetype n = s.size();
    if (n == 0)
        return 0;
    const QChar last = s.at(n - 1);
    // For «a😀» (three units) the last unit is a low surrogate preceded by a high one, so the
    // emoji's scalar is returned. A lone low half returns its own unit value.
    if (last.isLowSurrogate() && n >= 2 && s.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(n - 2), last);
    return last.unicode();
}

char32_t firstScalar(const QString& s) {
    if (s.isEmpty())
        return 0;
    const QChar first = s.at(0);
    if (first.isHighSurrogate() && s.size() >= 2 && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, s.at(1));
    return first.unicode();
}

qsizetype firstCharacterLength(const QString& s) {
    if (s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(0);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? s.size() : next;
}

qsizetype lastCharacterLength(const QString& s) {
    if (s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    // For «a\r\n» the previous boundary is 1, giving 2: the CR LF pair is one character.
    return previous < 0 ? s.size() : s.size() - previous;
}

bool startsWithCharacter(const QString& s, QChar c) {
    // The length test rejects a c that only begins a longer cluster.
    return !s.isEmpty() && s.at(0) == c && firstCharacterLength(s) == 1;
}

bool endsWithCharacter(const QString& s, QChar c) {
    return !s.isEmpty() && s.back() == c && lastCharacterLength(s) == 1;
}

bool canonicallyEqual(const QString& a, const QString& b) {
    // Identical text skips the costly normalisation.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool hasCharacterSuffix(const QString& s, const QString& suffix) {
    if (suffix.isEmpty())
        return true;
    const QString whole = s.normalized(QString::NormalizationForm_C);
    const QString tail = suffix.normalized(QString::NormalizationForm_C);
    if (!whole.endsWith(tail))
        return false;
    const qsizetype start = whole.size() - tail.size();
    if (start == 0)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    finder.setPosition(start);
    return finder.isAtBoundary();
}

QString upperFirstCharacter(const QString& s) {
    const qsizetype first = firstCharacterLength(s);
    if (first == 0)
        return s;
    // The cased part may grow: «ßa» becomes «SSa».
    return s.left(first).toUpper() + s.mid(first);
}

QString withValidUtf16(const QString& s) {
    if (QStringView(s).isValidUtf16())
        return s;
    QString repaired = s;
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        const QChar c = repaired.at(i);
        if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            repaired[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

QString trimmedOf(const QString& s, const std::function<bool(QChar)>& inSet) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && inSet(s.at(begin)))
        ++begin;
    // Text made only of set units trims to empty, since the second loop cannot pass begin.
    while (end > begin && inSet(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

QString trimmedOfSpacesAndTabs(const QString& s) {
    return trimmedOf(s, [](QChar c) { return isSpaceOrTab(c.unicode()); });
}

QString trimmedOfMarks(const QString& s, const QString& marks) {
    return trimmedOf(s, [&marks](QChar c) { return marks.contains(c); });
}

} // namespace chars
