#include "notes/NoteParagraphs.h"

#include "notes/NoteEditing.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace NoteParagraphs {

namespace {

// The format property of a paragraph that does not follow a line feed: 0 for a display cut, else the character.
constexpr int separatorProperty = QTextFormat::UserProperty + 0x5E7;

bool isRightToLeft(QChar c) {
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirR || direction == QChar::DirAL;
}

} // namespace

char16_t separatorBefore(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(separatorProperty) ? char16_t(format.intProperty(separatorProperty)) : u'\n';
}

QTextBlockFormat formatAfter(char16_t separator) {
    QTextBlockFormat format;
    if (separator != u'\n')
        format.setProperty(separatorProperty, int(separator));
    return format;
}

DocumentText documentText(QStringView text, const QList<qsizetype>& cuts, QStringView before) {
    DocumentText form;
    form.text.reserve(text.size() + cuts.size());
    // The paragraph being filled: its length, whether it has a right-to-left letter, and how far into `text` that
    // has been looked for. Each unit is looked at no more than twice.
    qsizetype units = before.size();
    bool rightToLeft = units < sharedParagraph && std::any_of(before.begin(), before.end(), isRightToLeft);
    qsizetype checked = 0;
    qsizetype nextCut = 0;
    const auto startParagraph = [&](char16_t separator, qsizetype at) {
        form.text += u'\n';
        form.separators.append(separator);
        units = 0;
        rightToLeft = false;
        checked = at;
    };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (nextCut < cuts.size() && cuts.at(nextCut) == i) {
            startParagraph(0, i);
            ++nextCut;
        }
        if (i == text.size())
            break;
        const QChar c = text.at(i);
        if (!NoteEditing::isParagraphBreak(c)) {
            form.text += c;
            ++units;
            continue;
        }
        if (c == u'\n' && units < sharedParagraph) {
            for (; checked < i && !rightToLeft; ++checked)
                rightToLeft = isRightToLeft(text.at(checked));
            checked = i;
            // The next line shares the paragraph if all of it fits, up to its break or the next cut.
            const qsizetype lineEnd = std::min(nextCut < cuts.size() ? cuts.at(nextCut) : text.size(), text.size());
            const qsizetype room = sharedParagraph - units - 1;
            qsizetype end = i + 1;
            while (!rightToLeft && end < lineEnd && end - i - 1 < room && !NoteEditing::isParagraphBreak(text.at(end)))
                rightToLeft = isRightToLeft(text.at(end++));
            const bool whole = end == lineEnd || NoteEditing::isParagraphBreak(text.at(end));
            if (!rightToLeft && whole && end - i - 1 <= room) {
                form.text += QChar::LineSeparator;
                ++units;
                checked = end;
                continue;
            }
        }
        startParagraph(c.unicode(), i + 1);
    }
    return form;
}

void appendNoteText(QString& to, QStringView paragraph) {
    const qsizetype from = to.size();
    to += paragraph;
    if (paragraph.contains(QChar::LineSeparator))
        std::replace(to.begin() + from, to.end(), QChar(QChar::LineSeparator), QChar(u'\n'));
}

void insertParagraphs(QTextCursor& cursor, QStringView text) {
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    // A line feed at the end starts a paragraph: letters typed after an edit that ends in text join its step to undo.
    const bool endsLine = text.endsWith(u'\n');
    DocumentText form = documentText(endsLine ? text.chopped(1) : text, {}, before);
    if (endsLine) {
        form.text += u'\n';
        form.separators.append(u'\n');
    }
    qsizetype paragraph = 0;
    for (qsizetype start = 0;;) {
        qsizetype end = form.text.indexOf(u'\n', start);
        if (end < 0)
            end = form.text.size();
        if (end > start)
            cursor.insertText(form.text.mid(start, end - start));
        if (end == form.text.size())
            break;
        // A new paragraph, whatever the one it splits is marked with.
        cursor.insertBlock(formatAfter(form.separators.at(paragraph++)));
        start = end + 1;
    }
}

int cutLongParagraphs(QTextDocument& document, int from, int to) {
    QTextCursor cursor(&document);
    bool editing = false;
    int added = 0;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        const QString text = block.text();
        if (text.size() <= longestParagraph)
            continue;
        if (!editing) {
            // Part of the edit that made the paragraph long: one undo takes both back.
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        QString note;
        appendNoteText(note, text);
        const DocumentText form = documentText(note, NoteEditing::displayCuts(note, longestParagraph));
        // Where each new paragraph starts in the paragraph as it is: a cut goes in between two characters, a line feed
        // that no longer shares the paragraph takes the place of its line separator.
        QList<std::pair<int, char16_t>> breaks;
        int cuts = 0;
        qsizetype at = -1;
        for (const char16_t separator : form.separators) {
            at = form.text.indexOf(u'\n', at + 1);
            breaks.append({int(at) - cuts, separator});
            if (separator == 0)
                ++cuts;
        }
        const int position = block.position();
        // From the end, so the positions before stay where they are.
        for (auto it = breaks.crbegin(); it != breaks.crend(); ++it) {
            cursor.setPosition(position + it->first);
            if (it->second != 0)
                cursor.setPosition(position + it->first + 1, QTextCursor::KeepAnchor);
            cursor.insertBlock(formatAfter(it->second));
        }
        added += cuts;
        to += cuts;
        block = document.findBlock(position + int(text.size()) + cuts);
    }
    if (editing)
        cursor.endEditBlock();
    return added;
}

} // namespace NoteParagraphs
