#pragma once

#include <QString>

#include <functional>

// Character-level helpers shared by the transcript formatter and the smart-voice rules. Where the rules speak of
// "a character" they mean what a reader sees as one (an extended grapheme cluster: a letter with its accents, an
// emoji with its modifiers, a CR LF pair); where they test a character they look at its last or first Unicode
// scalar. QString counts UTF-16 units, so these helpers translate between the two.
namespace chars {

// Horizontal white space: the space separators and the tab, no line ends.
bool isSpaceOrTab(char32_t c);

// The last and first Unicode scalar of a text (a surrogate pair read as one); 0 for an empty text.
char32_t lastScalar(const QString& s);
char32_t firstScalar(const QString& s);

// UTF-16 length of the first and last user-perceived character; 0 for an empty text.
qsizetype firstCharacterLength(const QString& s);
qsizetype lastCharacterLength(const QString& s);

// Whether the text's first (last) user-perceived character is exactly `c`: «\r\n» does not end with "\n" and
// «e\u0301» does not start with "e".
bool startsWithCharacter(const QString& s, QChar c);
bool endsWithCharacter(const QString& s, QChar c);

// Whether `s` ends with `suffix` as a sequence of whole user-perceived characters, comparing canonically
// equivalent spellings as equal (a precomposed and a decomposed accent are the same text).
bool hasCharacterSuffix(const QString& s, const QString& suffix);

// Whole-text equality of canonically equivalent spellings.
bool canonicallyEqual(const QString& a, const QString& b);

// The first user-perceived character upper-cased (full case mapping: «ß» gives «SS»), the rest unchanged.
QString upperFirstCharacter(const QString& s);

// The text with every unpaired surrogate replaced by U+FFFD. PCRE2 refuses to search text that is not valid
// UTF-16, so the rules run on this repaired copy instead of silently finding nothing.
QString withValidUtf16(const QString& s);

// Trims units for which `inSet` holds at both ends.
QString trimmedOf(const QString& s, const std::function<bool(QChar)>& inSet);
// Trims spaces and tabs (not line ends) at both ends.
QString trimmedOfSpacesAndTabs(const QString& s);
// Trims the characters listed in `marks` at both ends.
QString trimmedOfMarks(const QString& s, const QString& marks);

} // namespace chars
