/*
 * Turns edits the user could not undo one by one into a single undo step. makeOneStep trims the
 * stretch the old and new texts share at both ends, stopping at any paragraph break whose mark
 * differs. It then calls replaceStretch twice: first with undo off, to put the old stretch back,
 * then inside one edit block, to write the new one.
 */
#include "notes/NoteEditSteps.h"

#include "notes/NoteParagraphs.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace NoteEditSteps {

using NoteParagraphs::formatAfter;
using NoteParagraphs::separatorBefore;

void replaceStretch(QTextDocument& document, int from, int to, QStringView text, std::span<const char16_t> separators) {
    const QTextBlock first = document.findBlock(from);
    const bool firstParagraph = first == document.begin();
    // Read before the removal, which can join later paragraphs into this one, so the mark can be
    // restored below.
    const char16_t firstSeparator = firstParagraph ? u'\n' : separatorBefore(first);
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    qsizetype mark = 0;
    // The bound includes the end so a last segment after a line feed still gets a pass; for "ab\n"
    // the passes write "ab", start one paragraph, then write nothing.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            cursor.insertText(text.mid(start, end - start).toString());
        if (end < text.size())
            cursor.insertBlock(formatAfter(separators[mark++]));
        start = end + 1;
    }
    // The paragraph that holds `from` still follows what it followed, whatever paragraphs were joined to it.
    if (!firstParagraph && separatorBefore(document.findBlock(from)) != firstSeparator) {
        cursor.setPosition(from);
        cursor.setBlockFormat(formatAfter(firstSeparator));
    }
}

void makeOneStep(QTextDocument& document, int from, QStringView was, std::span<const char16_t> wasMarks,
                 QStringView now, std::span<const char16_t> nowMarks) {
    const qsizetype shorter = std::min(was.size(), now.size());
    qsizetype prefix = 0;
    qsizetype prefixBreaks = 0;
    // For was "ab\ncd" and now "ab\ncx", with equal marks, prefix reaches 4 and suffix stays 0, so
    // only "d" becomes "x".
    while (prefix < shorter && was.at(prefix) == now.at(prefix)) {
        if (was.at(prefix) == u'\n') {
            if (wasMarks[prefixBreaks] != nowMarks[prefixBreaks])
                break;
            ++prefixBreaks;
        }
        ++prefix;
    }
    qsizetype suffix = 0;
    qsizetype suffixBreaks = 0;
    // Bounded by what the prefix left, so the prefix and suffix never overlap.
    while (suffix < shorter - prefix && was.at(was.size() - 1 - suffix) == now.at(now.size() - 1 - suffix)) {
        if (was.at(was.size() - 1 - suffix) == u'\n') {
            if (wasMarks[wasMarks.size() - 1 - suffixBreaks] != nowMarks[nowMarks.size() - 1 - suffixBreaks])
                break;
            ++suffixBreaks;
        }
        ++suffix;
    }
    // A shared end that would split a surrogate pair gives that unit back to the changed stretch.
    if (prefix > 0 && was.at(prefix - 1).isHighSurrogate())
        --prefix;
    if (suffix > 0 && was.at(was.size() - suffix).isLowSurrogate())
        --suffix;
    const int at = from + int(prefix);
    const QStringView wasStretch = was.mid(prefix, was.size() - suffix - prefix);
    const QStringView nowStretch = now.mid(prefix, now.size() - suffix - prefix);
    const std::span<const char16_t> wasStretchMarks =
        wasMarks.subspan(prefixBreaks, wasMarks.size() - suffixBreaks - prefixBreaks);
    const std::span<const char16_t> nowStretchMarks =
        nowMarks.subspan(prefixBreaks, nowMarks.size() - suffixBreaks - prefixBreaks);

    // The note as it was, with no step to undo; then the edits, as one step.
    document.setUndoRedoEnabled(false);
    // The document holds the new stretch at `at` now; the old one replaces it without leaving an
    // undo record.
    replaceStretch(document, at, at + int(nowStretch.size()), wasStretch, wasStretchMarks);
    document.setUndoRedoEnabled(true);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    replaceStretch(document, at, at + int(wasStretch.size()), nowStretch, nowStretchMarks);
    cursor.endEditBlock();
}

} // namespace NoteEditSteps
