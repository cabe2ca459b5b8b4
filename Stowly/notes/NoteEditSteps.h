#pragma once

#include <QStringView>

#include <span>

class QTextDocument;

// Edits of the editor's document made as steps to undo. Texts are in the document's form (NoteParagraphs): a line
// feed for each paragraph break, with the mark of each in `separators`.
namespace NoteEditSteps {

// Replaces [from, to) of the document with `text`, inside whatever edit the caller makes; the paragraph that holds
// `from` still follows what it followed.
void replaceStretch(QTextDocument& document, int from, int to, QStringView text, std::span<const char16_t> separators);

// The document holds `now` from `from` on, which was `was` until edits the user could not undo one by one (made
// while the text still went in): they become one step to undo, as if `was` had been there before them. Only the
// stretch where the two differ changes, never between the halves of a surrogate pair.
void makeOneStep(QTextDocument& document, int from, QStringView was, std::span<const char16_t> wasMarks,
                 QStringView now, std::span<const char16_t> nowMarks);

} // namespace NoteEditSteps
