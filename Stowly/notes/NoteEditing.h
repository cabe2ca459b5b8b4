#pragma once

#include <QList>
#include <QString>

#include <optional>

// The list editing of the note editor as functions of the text and the caret, so the editor item only applies
// their answers. Positions and lengths are UTF-16 code units, the text item's own unit.
namespace NoteEditing {

inline const QString bulletMarker = QStringLiteral("\u2022 ");
inline const QString checklistMarker = QStringLiteral("\u2610 ");

struct LineRange {
    qsizetype start = 0;
    // The line's terminator included: "\r\n" counts as one terminator, as do U+2028, U+2029 and U+0085.
    qsizetype length = 0;
};

// The line that holds the position (clamped to the text). A position just past a terminator belongs to the next
// line; the end of a text that ends in a terminator is an empty last line.
LineRange lineRange(const QString& text, qsizetype position);

// What Return carries to the new line: the indentation and list marker of the line before the caret; none when
// that line has no marker (indentation alone is not carried) or the text is empty.
std::optional<QString> listContinuationPrefix(const QString& text, qsizetype caret);

struct MarkerInsertion {
    qsizetype position = 0;
    // Where the caret goes once the marker is in.
    qsizetype caret = 0;
};

// Where a formatting button puts its marker on the caret's line: after the line's indentation. None when the line,
// trimmed, already begins with that marker.
std::optional<MarkerInsertion> applyLineMarker(const QString& text, qsizetype caret, const QString& marker);

// Whether the editor's document starts a new paragraph at this character (the line feed, the carriage return, the
// line and paragraph separators and the two frame marks). Other line ends (U+0085, U+000B...) stay inside a paragraph;
// a line separator inside a paragraph stands for a line feed of the note's (NoteParagraphs).
bool isParagraphBreak(QChar c);

// The editor lays out and redraws a whole paragraph on every change to it, so a paragraph of a megabyte costs seconds a
// key. It therefore shows a line longer than `longest` units as several paragraphs, cut where a line may wrap (after a
// space, between ideographs), else between two characters, and never inside one. The note's text has no break there.
// Returns the positions in the text before which the display cuts, ascending; none for a text without such lines.
QList<qsizetype> displayCuts(QStringView text, qsizetype longest);

} // namespace NoteEditing
