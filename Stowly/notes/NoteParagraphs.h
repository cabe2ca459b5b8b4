#pragma once

#include <QList>
#include <QString>
#include <QTextBlockFormat>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// How a note's text stands in the paragraphs of the editor's document, and how it is read back.
//
// The item lays a whole paragraph out at every change to it, and every paragraph, however short, adds to the cost of
// every change and every frame. So a line longer than `longestParagraph` is shown as several paragraphs
// (NoteEditing::displayCuts), and short lines share a paragraph, up to `sharedParagraph` units, a line separator
// standing for each line feed inside it. A line with a right-to-left letter keeps a paragraph of its own: a paragraph
// takes the direction of its first letter. A paragraph that a cut starts, or that follows a break other than a line
// feed (a carriage return, a line or paragraph separator, a frame mark), carries that in its format, since the document
// keeps only that a paragraph ends; the cut is no part of the text.
namespace NoteParagraphs {

// A longer line is shown in pieces; a change costs the layout of one piece.
constexpr qsizetype longestParagraph = 2000;
// Short lines share a paragraph up to this length, which leaves room to type before a piece is cut.
constexpr qsizetype sharedParagraph = longestParagraph / 2;

// What separates a paragraph from the one before: 0 for a display cut, else the character.
char16_t separatorBefore(const QTextBlock& block);
QTextBlockFormat formatAfter(char16_t separator);

struct DocumentText {
    // A line feed for each paragraph break, a line separator for each line feed inside a paragraph.
    QString text;
    // What starts each paragraph after the first: 0 for a cut, else the break of the note's it stands for.
    QList<char16_t> separators;
};

// The document's form of `text`, cut before each of `cuts` (ascending), put in after `before` in a paragraph.
DocumentText documentText(QStringView text, const QList<qsizetype>& cuts = {}, QStringView before = {});

// Appends the note's text of (part of) a paragraph of the document.
void appendNoteText(QString& to, QStringView paragraph);

// Inserts text at the cursor as the note's text, inside an edit the caller makes: its breaks are breaks, its short
// lines share paragraphs, but a line feed at its end starts one. Long lines are left to cutLongParagraphs().
void insertParagraphs(QTextCursor& cursor, QStringView text);

// The paragraphs of [from, to] of the document that are longer than a piece are cut into pieces, and their shared
// lines into paragraphs of the right length, as part of the edit before. Returns the units the cuts added.
int cutLongParagraphs(QTextDocument& document, int from, int to);

} // namespace NoteParagraphs
