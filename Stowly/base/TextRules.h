#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The text rules every subsystem shares: which characters are blanks and line ends, what "a character" is, and
// when two texts are the same text.
//
// "A character" is what a reader sees as one: an extended grapheme cluster (a letter with its accents, an emoji
// with its modifiers, a CR LF pair). Where a rule tests a character it looks at its first or last Unicode scalar.
// QString counts UTF-16 units, so these helpers translate between the two.
//
// Two texts are the same text when they are canonically equivalent: a precomposed and a decomposed accent spell
// the same letter. The canonical form is NFD, everywhere a canonical spelling is kept or compared.
//
// Trimming blanks and line ends alike (U+0009 to U+000D, U+0085, the space, line and paragraph separators) is
// exactly QString::trimmed(); use that.
namespace TextRules {

// U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(QChar c);
// Horizontal white space: the tab and the space separators (Zs), no line ends.
bool isWhitespace(char32_t c);
inline bool isWhitespace(QChar c) {
    return isWhitespace(char32_t(c.unicode()));
}

// Trims tabs and space separators (not line ends) at both ends.
QString trimmedWhitespace(const QString& text);
// Trims the units for which `inSet` holds at both ends.
QString trimmedOf(const QString& text, const std::function<bool(QChar)>& inSet);
// Trims the characters listed in `marks` at both ends.
QString trimmedOfMarks(const QString& text, const QString& marks);

// Splits at every single newline character: "\r\n" gives an empty line between the two, "" gives one empty line.
QStringList splitLines(const QString& text);

// The canonical spelling of a text (NFD).
QString canonicalForm(const QString& text);
// Whole-text equality of canonically equivalent spellings.
bool canonicallyEqual(const QString& a, const QString& b);

// The last and first Unicode scalar of a text (a surrogate pair read as one); 0 for an empty text.
char32_t lastScalar(const QString& text);
char32_t firstScalar(const QString& text);

// UTF-16 length of the first and last character; 0 for an empty text.
qsizetype firstCharacterLength(const QString& text);
qsizetype lastCharacterLength(const QString& text);

// Whether the text's first (last) character is exactly `c`: «\r\n» does not end with "\n" and «e\u0301» does not
// start with "e".
bool startsWithCharacter(const QString& text, QChar c);
bool endsWithCharacter(const QString& text, QChar c);

// Whether `text` ends with `suffix` as a sequence of whole characters, canonically equivalent spellings counting
// as equal.
bool hasCharacterSuffix(const QString& text, const QString& suffix);

// The first `count` characters of the text; the whole text when it has no more.
QString prefixCharacters(const QString& text, int count);

// The first character upper-cased (full case mapping: «ß» gives «SS»), the rest unchanged.
QString upperFirstCharacter(const QString& text);

// The text with every unpaired surrogate replaced by U+FFFD. PCRE2 refuses to search text that is not valid
// UTF-16, so rules that search run on this repaired copy instead of silently finding nothing.
QString withValidUtf16(const QString& text);

} // namespace TextRules
