#include "notes/NoteEditing.h"

#include "base/TextRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace NoteEditing {

namespace {

bool isIndentation(QChar c) {
    return c == u' ' || c == u'\t';
}

qsizetype indentationLength(QStringView line) {
    qsizetype n = 0;
    while (n < line.size() && isIndentation(line.at(n)))
        ++n;
    return n;
}

} // namespace

LineRange lineRange(const QString& text, qsizetype position) {
    qsizetype p = std::clamp<qsizetype>(position, 0, text.size());
    // The line feed of "\r\n" belongs to the line its carriage return ends.
    if (p > 0 && p < text.size() && text.at(p) == u'\n' && text.at(p - 1) == u'\r')
        --p;
    qsizetype start = p;
    while (start > 0 && !TextRules::isNewline(text.at(start - 1)))
        --start;
    qsizetype end = p;
    while (end < text.size() && !TextRules::isNewline(text.at(end)))
        ++end;
    if (end < text.size()) {
        const bool crlf = text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n';
        end += crlf ? 2 : 1;
    }
    return {start, end - start};
}

std::optional<QString> listContinuationPrefix(const QString& text, qsizetype caret) {
    if (text.isEmpty())
        return std::nullopt;
    // The line of the character before the caret: at the start of a line that is the line above.
    const qsizetype reference = std::max<qsizetype>(std::min(caret, text.size()) - 1, 0);
    const LineRange range = lineRange(text, reference);
    QStringView line = QStringView(text).mid(range.start, range.length);
    while (!line.isEmpty() && TextRules::isNewline(line.front()))
        line = line.mid(1);
    while (!line.isEmpty() && TextRules::isNewline(line.back()))
        line.chop(1);
    const qsizetype indent = indentationLength(line);
    const QStringView rest = line.mid(indent);
    static const QString markers[] = {bulletMarker, checklistMarker, QStringLiteral("\u2611 "), QStringLiteral("- ")};
    for (const QString& marker : markers) {
        if (rest.startsWith(marker))
            return line.left(indent).toString() + marker;
    }
    return std::nullopt;
}

std::optional<MarkerInsertion> applyLineMarker(const QString& text, qsizetype caret, const QString& marker) {
    const LineRange range = lineRange(text, std::min(caret, text.size()));
    const QString line = text.mid(range.start, range.length);
    if (line.trimmed().startsWith(marker))
        return std::nullopt;
    const qsizetype position = range.start + indentationLength(line);
    return MarkerInsertion{position, std::min(text.size() + marker.size(), caret + marker.size())};
}

bool isParagraphBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

namespace {

// Where the piece that starts at `start` of a line ending at `lineEnd` (more than `longest` units away) ends.
qsizetype pieceEnd(QStringView text, qsizetype start, qsizetype lineEnd, qsizetype longest) {
    // A little beyond the piece, so that what follows its end decides whether a break may go there.
    const QStringView window = text.mid(start, std::min(lineEnd - start, longest + 32));
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, window.data(), window.size());
    lines.setPosition(longest);
    for (qsizetype at = lines.isAtBoundary() ? longest : lines.toPreviousBoundary(); at > longest / 2;
         at = lines.toPreviousBoundary()) {
        if (at <= longest)
            return start + at;
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    characters.setPosition(longest);
    qsizetype at = characters.isAtBoundary() ? longest : characters.toPreviousBoundary();
    if (at > 0)
        return start + at;
    // One character longer than a piece: the cut goes after it.
    characters.setPosition(longest);
    at = characters.toNextBoundary();
    return at > 0 && at < window.size() ? start + at : lineEnd;
}

} // namespace

QList<qsizetype> displayCuts(QStringView text, qsizetype longest) {
    QList<qsizetype> cuts;
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    while (lineStart <= n) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < n && !isParagraphBreak(text.at(lineEnd)))
            ++lineEnd;
        qsizetype start = lineStart;
        while (lineEnd - start > longest) {
            const qsizetype cut = pieceEnd(text, start, lineEnd, longest);
            if (cut >= lineEnd)
                break;
            cuts.append(cut);
            start = cut;
        }
        lineStart = lineEnd + 1;
    }
    return cuts;
}

} // namespace NoteEditing
