#include "notes/NoteClipboard.h"

#include "platform/Pasteboard.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

NoteClipboard::NoteClipboard(platform::Pasteboard& pasteboard, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard) {}

QString NoteClipboard::text() const {
    return m_pasteboard.stringForType();
}

void NoteClipboard::copy(const QString& text) {
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
}

void NoteClipboard::offerSelectionAsNoteText(const QTextDocument& document, int start, int end,
                                             const std::function<QString()>& noteText) {
    if (start == end || !m_pasteboard.ownsSelection())
        return;
    const QString offered = m_pasteboard.ownSelectionString();
    // The shown form has a unit for each position of the document: a selection of another length is not this one,
    // and costs no copy of it (the selection changes at every move of a drag).
    if (offered.size() != qsizetype(end) - start)
        return;
    QTextCursor selected(const_cast<QTextDocument*>(&document));
    selected.setPosition(start);
    selected.setPosition(end, QTextCursor::KeepAnchor);
    if (offered != QTextDocumentFragment(selected).toPlainText())
        return;
    const QString text = noteText();
    if (text != offered)
        m_pasteboard.setSelectionString(text);
}
