#include "notes/NoteEditorAdapter.h"

#include "base/TextRules.h"
#include "notes/NoteClipboard.h"
#include "notes/NoteEditSteps.h"
#include "notes/NoteEditing.h"
#include "notes/NoteEditorKeys.h"
#include "notes/NoteParagraphs.h"
#include "notes/ViewportDrawing.h"
#include "platform/LargeText.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>

namespace {

// A character that gives a paragraph its direction.
bool isStrongDirection(QChar c) {
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
}

using NoteParagraphs::formatAfter;
using NoteParagraphs::separatorBefore;

} // namespace

NoteEditorAdapter::NoteEditorAdapter(QObject* parent)
    : QObject(parent), m_pacing(
                           [this](qsizetype units) {
                               writeNextPart(units);
                               return m_partial.has_value();
                           },
                           firstPart, longestParagraph, qsizetype(256) << 10),
      m_paste([this](QTextCursor& cursor, QStringView part) { insertParagraphs(cursor, part); },
              [this](const std::function<void()>& write) {
                  // Part of a change the store already has.
                  m_writing = true;
                  write();
                  m_writing = false;
              }) {
    connect(&m_paste, &PasteInParts::partWritten, this, [this](int end) {
        if (m_editor)
            m_editor->setProperty("cursorPosition", end);
    });
    connect(&m_paste, &PasteInParts::finished, this, &NoteEditorAdapter::allWrittenIn);
    connect(&m_paste, &PasteInParts::finished, this, &NoteEditorAdapter::replayHeldInput, Qt::QueuedConnection);
    connect(&m_form, &DocumentTextOnWorker::ready, this, [this] { writeHeldBackText(); });
}

NoteEditorAdapter::~NoteEditorAdapter() = default;

void NoteEditorAdapter::setEditor(QQuickItem* editor) {
    if (editor == m_editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    if (QTextDocument* old = document())
        disconnect(old, nullptr, this, nullptr);
    if (m_editor)
        m_editor->removeEventFilter(this);
    m_partial.reset();
    m_pacing.stop();
    m_form.cancel();
    m_paste.cancel();
    m_heldInput.clear();
    m_viewportDrawing.reset();
    m_inSync = false;
    m_editor = editor;
    if (m_editor) {
        connect(m_editor, SIGNAL(textChanged()), this, SLOT(editorTextChanged()));
        connect(m_editor, SIGNAL(selectedTextChanged()), this, SLOT(editorSelectionChanged()));
        connect(m_editor, &QQuickItem::activeFocusChanged, this, &NoteEditorAdapter::editorFocusChanged);
        m_editor->installEventFilter(this);
        if (QTextDocument* doc = document()) {
            connect(doc, &QTextDocument::contentsChange, this, &NoteEditorAdapter::noteContentsChange);
            m_viewportDrawing = std::make_unique<ViewportDrawing>(*m_editor, *doc);
        }
    }
    emit editorChanged();
    if (m_complete)
        updateText();
}

void NoteEditorAdapter::setClipboard(NoteClipboard* clipboard) {
    if (clipboard == m_clipboard)
        return;
    m_clipboard = clipboard;
    emit clipboardChanged();
}

void NoteEditorAdapter::setText(const QString& text) {
    if (text == m_text && m_complete)
        return;
    m_text = text;
    emit textChanged();
    if (m_complete)
        updateText();
}

void NoteEditorAdapter::setFocusRequest(const QString& request) {
    if (request == m_focusRequest)
        return;
    m_focusRequest = request;
    emit focusRequestChanged();
    if (m_complete)
        updateFocus();
}

void NoteEditorAdapter::setActionID(const QString& id) {
    if (id == m_actionID)
        return;
    m_actionID = id;
    emit actionChanged();
    if (m_complete)
        updateAction();
}

void NoteEditorAdapter::setActionMarker(const QString& marker) {
    if (marker == m_actionMarker)
        return;
    m_actionMarker = marker;
    emit actionChanged();
}

void NoteEditorAdapter::componentComplete() {
    m_complete = true;
    // A request made before this editor existed belongs to another one.
    m_lastActionID = m_actionID;
    QTextDocument* doc = document();
    if (doc && doc->isEmpty() && m_text.size() > writtenWhenSized) {
        // The item is sized after it is made, by its layout and again by its window, and every new width lays its
        // whole text out: a long note waits for the sizes, to be laid out once. Until then the item is empty and
        // reports nothing; a key or a click on it brings the text in first.
        // Its form for the item is made on a worker meanwhile.
        m_heldBack = true;
        m_form.prepare(m_text);
    } else {
        updateText();
    }
    updateFocus();
}

void NoteEditorAdapter::writeHeldBackText(bool wait) {
    if (!m_heldBack || (!wait && m_form.preparing() && !m_form.isReady()))
        return;
    updateText();
}

QTextDocument* NoteEditorAdapter::document() const {
    if (!m_editor)
        return nullptr;
    auto* quick = m_editor->property("textDocument").value<QQuickTextDocument*>();
    return quick ? quick->textDocument() : nullptr;
}

QString NoteEditorAdapter::editorText() const {
    QTextDocument* doc = document();
    if (!doc)
        return m_editor ? m_editor->property("text").toString() : QString();
    return noteTextBetween(0, doc->characterCount() - 1, false);
}

QString NoteEditorAdapter::noteText() const {
    QTextDocument* doc = document();
    return doc ? noteTextBetween(0, doc->characterCount() - 1) : editorText();
}

QString NoteEditorAdapter::changedNoteText() const {
    QTextDocument* doc = document();
    if (!doc || !m_inSync || m_reportWhole || m_writtenSinceReport || m_unreported.isEmpty())
        return noteText();
    const int end = doc->characterCount() - 1;
    const int from = std::min(m_unreported.from(), end);
    const int to = std::min(m_unreported.to(), end);
    const qsizetype before = textPosition(from);
    const qsizetype after = textPosition(end) - textPosition(to);
    if (before + after > m_lastSynced.size())
        return noteText();
    const QString changed = noteTextBetween(from, to);
    QString text;
    platform::reserveLargeText(text, before + changed.size() + after);
    text.append(QStringView(m_lastSynced).left(before)).append(changed).append(QStringView(m_lastSynced).right(after));
    return text;
}

QString NoteEditorAdapter::noteTextBetween(int from, int to, bool withPending) const {
    QTextDocument* doc = document();
    if (!doc)
        return editorText().mid(from, to - from);
    withPending = withPending && m_partial;
    QString text;
    platform::reserveLargeText(
        text, to - from + (withPending && from < m_partial->gap && to >= m_partial->gap ? pendingUnits() : 0));
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        const int start = block.position();
        if (start > from) {
            // The break before the paragraph at the gap stands for all that is still to go in there.
            if (withPending && start == m_partial->gap)
                appendPending(text);
            if (const char16_t separator = separatorBefore(block))
                text += QChar(separator);
        }
        const int first = std::max(from, start) - start;
        const int last = std::min(to, start + block.length() - 1) - start;
        if (last > first)
            NoteParagraphs::appendNoteText(text, QStringView(block.text()).mid(first, last - first));
    }
    return text;
}

void NoteEditorAdapter::appendPending(QString& text) const {
    const PartialWrite& part = *m_partial;
    // From the break before the paragraph at the gap to the one before the paragraph written first.
    int number = part.headParagraphs;
    for (qsizetype at = part.gap - 1; at < part.writtenFrom - 1; ++number) {
        if (const char16_t separator = part.separators.at(number))
            text += QChar(separator);
        const qsizetype next = part.shown.indexOf(u'\n', at + 1);
        NoteParagraphs::appendNoteText(text, QStringView(part.shown).mid(at + 1, next - at - 1));
        at = next;
    }
}

qsizetype NoteEditorAdapter::pendingUnits() const {
    const PartialWrite& part = *m_partial;
    const qsizetype cuts =
        std::count(part.separators.cbegin() + part.headParagraphs, part.separators.cbegin() + part.firstParagraph, 0);
    return part.writtenFrom - part.gap - cuts;
}

qsizetype NoteEditorAdapter::textPosition(int documentPosition) const {
    QTextDocument* doc = document();
    if (!doc)
        return documentPosition;
    qsizetype cuts = 0;
    for (QTextBlock block = doc->begin().next(); block.isValid() && block.position() <= documentPosition;
         block = block.next()) {
        if (separatorBefore(block) == 0)
            ++cuts;
    }
    // What is still to go in lies before the gap's paragraph.
    const qsizetype pending = m_partial && documentPosition >= m_partial->gap ? pendingUnits() : 0;
    return documentPosition - cuts + pending;
}

int NoteEditorAdapter::documentPosition(qsizetype textPosition) const {
    QTextDocument* doc = document();
    if (!doc)
        return int(textPosition);
    if (m_partial) {
        // A position in what is still to go in is taken to the end of what is before it.
        const qsizetype head = this->textPosition(int(m_partial->gap) - 1);
        if (textPosition > head)
            textPosition = std::max(head, textPosition - pendingUnits());
    }
    // A position at a cut is the start of the piece after it.
    qsizetype cuts = 0;
    for (QTextBlock block = doc->begin().next(); block.isValid(); block = block.next()) {
        if (separatorBefore(block) != 0)
            continue;
        if (block.position() - 1 - cuts > textPosition)
            break;
        ++cuts;
    }
    return int(textPosition + cuts);
}

void NoteEditorAdapter::markParagraphs(const QList<std::pair<int, char16_t>>& marks) {
    QTextDocument* doc = document();
    // The marks are no step the user could undo.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    qsizetype mark = 0;
    int number = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next(), ++number) {
        const char16_t wanted = mark < marks.size() && marks.at(mark).first == number ? marks.at(mark++).second : u'\n';
        if (number > 0 && separatorBefore(block) != wanted) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(formatAfter(wanted));
        }
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

bool NoteEditorAdapter::editorHasFocus() const {
    return m_editor && m_editor->hasActiveFocus();
}

void NoteEditorAdapter::writeEditorText(const QString& text) {
    QTextDocument* doc = document();
    const qsizetype caret = textPosition(m_editor->property("cursorPosition").toInt());
    m_writing = true;
    if (!doc) {
        m_editor->setProperty("text", text);
    } else {
        // A line feed in the item's text for each paragraph; the paragraphs that follow anything but a line feed are
        // marked once the text is in. The layout waits for the marks: it then lays the text out once.
        NoteParagraphs::DocumentText form = m_form.take(text);
        QString shown = std::move(form.text);
        const int paragraph = int(form.separators.size());
        QList<std::pair<int, char16_t>> marks;
        for (int number = 1; number <= paragraph; ++number) {
            if (const char16_t separator = form.separators.at(number - 1); separator != u'\n')
                marks.append({number, separator});
        }
        m_partial.reset();
        m_pacing.stop();
        // A long text for a new item that is about to show its end goes in from there: what the view shows first is
        // in at once, the rest follows a part per turn of the event loop. Its start goes in at once too, up to the
        // first paragraph with a letter of some direction: the item aligns the whole text by it, and lays the whole
        // out again when that changes.
        qsizetype writtenFrom = 0;
        qsizetype headEnd = -1;
        if (doc->isEmpty() && shown.size() > writtenWhenSized && m_complete && m_caretToEnd) {
            writtenFrom = shown.lastIndexOf(u'\n', shown.size() - firstPart) + 1;
            qsizetype strong = 0;
            while (strong < shown.size() && !isStrongDirection(shown.at(strong)))
                ++strong;
            headEnd = shown.indexOf(u'\n', std::min(strong, shown.size() - 1));
            if (headEnd < 0 || headEnd + 1 >= writtenFrom)
                writtenFrom = 0;
        }
        if (writtenFrom > 0) {
            const int firstParagraph = int(QStringView(shown).left(writtenFrom).count(u'\n'));
            const int headParagraphs = int(QStringView(shown).left(headEnd + 1).count(u'\n'));
            QList<char16_t> separators(paragraph + 1, u'\n');
            QList<std::pair<int, char16_t>> shownMarks;
            for (const auto& [number, separator] : marks) {
                separators[number] = separator;
                if (number < headParagraphs)
                    shownMarks.append({number, separator});
                else if (number >= firstParagraph)
                    shownMarks.append({number - firstParagraph + headParagraphs, separator});
            }
            marks = shownMarks;
            m_partial = PartialWrite{shown, separators, writtenFrom, headEnd + 1, firstParagraph};
            m_partial->headParagraphs = headParagraphs;
            m_partial->tailFrom = writtenFrom;
            m_partial->tailParagraph = firstParagraph;
            shown = shown.left(headEnd + 1).append(QStringView(shown).mid(writtenFrom));
        }
        doc->setLayoutEnabled(false);
        m_editor->setProperty("text", shown);
        // An item not made yet keeps the text and fills its document once it is: the marks wait for that.
        if (doc->characterCount() - 1 == shown.size())
            markParagraphs(marks);
        else
            m_pendingMarks = marks;
        doc->setLayoutEnabled(true);
        if (m_partial)
            m_pacing.start();
    }
    m_writing = false;
    m_itemEdit.clear();
    // A text going in parts is followed by the focus request, which puts the caret at its end.
    m_editor->setProperty("cursorPosition", m_partial ? 0 : documentPosition(std::min(caret, text.size())));
}

qreal NoteEditorAdapter::finishWriting(bool keepView) {
    m_paste.finish();
    writeHeldBackText(true);
    return m_partial ? writeNextPart(m_partial->writtenFrom, keepView) : 0;
}

qreal NoteEditorAdapter::writeNextPart(qsizetype units, bool keepView) {
    QTextDocument* doc = document();
    if (!m_partial || !doc || !m_editor) {
        m_partial.reset();
        return 0;
    }
    PartialWrite& part = *m_partial;
    // Whole paragraphs from the gap on, put at the gap: only the end written first and the user's edits lie after
    // it, so that no part moves the layout of the parts before it.
    const qsizetype gap = part.gap;
    const qsizetype target = gap + units;
    const qsizetype to = target >= part.writtenFrom ? part.writtenFrom : part.shown.indexOf(u'\n', target) + 1;
    const int inserted = int(to - gap);
    const int paragraphs = int(QStringView(part.shown).mid(gap, inserted).count(u'\n'));
    int number = part.headParagraphs;

    // The view keeps showing the caret at the end, where the note was opened, unless the user has moved either;
    // else it keeps showing what it showed, moving down as far as the text it shows does.
    QQuickItem* flickable = m_editor->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    const qreal contentY = flickable ? flickable->property("contentY").toReal() : 0;
    const bool followCaret = !keepView && m_editor->property("cursorPosition").toInt() == doc->characterCount() - 1 &&
                             (!part.viewSet || qFuzzyCompare(contentY + 1, part.viewContentY + 1));
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const qreal topBefore = layout->blockBoundingRect(doc->findBlock(int(gap))).top();

    m_writing = true;
    // Part of the note's text, not a step the user could undo.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.setPosition(int(gap));
    cursor.beginEditBlock();
    // The first paragraph goes into the paragraph at the gap, which takes its mark; the end written first keeps
    // its own.
    cursor.setBlockFormat(formatAfter(part.separators.at(number)));
    for (qsizetype start = gap; start < to;) {
        const qsizetype end = part.shown.indexOf(u'\n', start);
        if (end > start)
            cursor.insertText(part.shown.mid(start, end - start));
        ++number;
        cursor.insertBlock(formatAfter(part.separators.at(end + 1 == to ? part.firstParagraph : number)));
        start = end + 1;
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    m_itemEdit.shift(0, inserted);
    part.gap = to;
    part.headParagraphs += paragraphs;
    if (to == part.writtenFrom) {
        if (part.edited && undo)
            makeEditsOneStep();
        m_partial.reset();
    }
    m_writing = false;
    if (!m_partial)
        allWrittenIn();

    const qreal shift = layout->blockBoundingRect(doc->findBlock(int(gap) + inserted)).top() - topBefore;
    if (flickable) {
        // Only what is after the gap moves.
        qreal top = contentY >= topBefore + m_editor->property("topPadding").toReal() ? contentY + shift : contentY;
        if (followCaret) {
            const qreal caretBottom =
                m_editor->property("cursorRectangle").toRectF().bottom() + m_editor->property("bottomPadding").toReal();
            top = std::max<qreal>(0, caretBottom - flickable->height());
        }
        flickable->setProperty("contentY", top);
        if (m_partial) {
            m_partial->viewSet = true;
            m_partial->viewContentY = top;
        }
    }
    return shift;
}

void NoteEditorAdapter::makeEditsOneStep() {
    QTextDocument* doc = document();
    const PartialWrite& part = *m_partial;
    // The user edited only after the paragraph at the gap, so the document holds the note's text as written up to
    // where its end was first written, and the edits lie after that: what it was there and what it is now, in the
    // document's form, with the marks of their breaks.
    const QStringView was = QStringView(part.shown).mid(part.tailFrom);
    const std::span<const char16_t> wasMarks(part.separators.cbegin() + part.tailParagraph + 1, part.separators.cend());
    QString now;
    QList<char16_t> nowMarks;
    now.reserve(doc->characterCount() - part.tailFrom);
    for (QTextBlock block = doc->findBlock(int(part.tailFrom)); block.isValid(); block = block.next()) {
        if (block.position() > part.tailFrom) {
            now += u'\n';
            nowMarks.append(separatorBefore(block));
        }
        now += block.text();
    }
    // The caret and the selection, which lie after the gap, as far from the end as they are.
    const int end = doc->characterCount() - 1;
    const int caret = end - m_editor->property("cursorPosition").toInt();
    const int selectionStart = end - m_editor->property("selectionStart").toInt();
    const int selectionEnd = end - m_editor->property("selectionEnd").toInt();
    NoteEditSteps::makeOneStep(*doc, int(part.tailFrom), was, wasMarks, now, nowMarks);

    const int newEnd = doc->characterCount() - 1;
    if (selectionStart == selectionEnd)
        m_editor->setProperty("cursorPosition", newEnd - caret);
    else if (caret == selectionStart)
        QMetaObject::invokeMethod(m_editor, "select", Q_ARG(int, newEnd - selectionEnd), Q_ARG(int, newEnd - caret));
    else
        QMetaObject::invokeMethod(m_editor, "select", Q_ARG(int, newEnd - selectionStart), Q_ARG(int, newEnd - caret));
}

void NoteEditorAdapter::updateText() {
    const bool wasHeldBack = std::exchange(m_heldBack, false);
    writeStoreText();
    // A form made for a text the item did not need is dropped.
    m_form.cancel();
    if (!wasHeldBack || m_focusPending)
        return;
    // A focus request that came while the text was held back puts the caret at the end once the text is in.
    if (m_caretToEndWhenWritten && m_editor)
        m_editor->setProperty("cursorPosition", m_editor->property("length").toInt());
    m_caretToEndWhenWritten = false;
    m_caretToEnd = false;
}

void NoteEditorAdapter::writeStoreText() {
    if (!m_editor)
        return;
    // The store giving back what this item last reported or was given: nothing to compare, which for a long note
    // would cost each key a copy of its whole text.
    if (m_inSync && m_text == m_lastSynced)
        return;
    // The store holding what the user made of a note still going in (the user's own edits coming back): nothing to
    // write, and the rest goes on going in.
    if (m_partial && (m_text == m_lastSynced || TextRules::canonicallyEqual(noteText(), m_text))) {
        m_reportWhole = m_reportWhole || m_text != m_lastSynced;
        m_lastSynced = m_text;
        m_inSync = true;
        return;
    }
    // The item's text is compared whole.
    finishWriting();
    const QString shown = editorText();
    if (TextRules::canonicallyEqual(shown, m_text)) {
        m_reportWhole = m_reportWhole || shown != m_text;
        m_lastSynced = m_text;
        m_inSync = true;
        return;
    }
    // The store lagging behind the user's typing is not written back; a text new to both sides is.
    const bool written = !editorHasFocus() || !TextRules::canonicallyEqual(m_text, m_lastSynced);
    if (written)
        writeEditorText(m_text);
    m_lastSynced = m_text;
    m_inSync = true;
    m_unreported.clear();
    m_reportWhole = !written;
    // The item holds the text as written, but for the parts still to go in.
    m_writtenSinceReport = false;
}

void NoteEditorAdapter::updateFocus() {
    if (m_focusRequest == m_lastFocusRequest)
        return;
    m_lastFocusRequest = m_focusRequest;
    m_caretToEnd = true;
    // After the update that asked for it; the item may be gone by then (another note selected).
    m_focusPending = true;
    QTimer::singleShot(0, this, [this, editor = m_editor] {
        m_focusPending = false;
        if (!editor || !editor->window()) {
            // A long note held back still goes in from its end, as it would had it gone in before this.
            m_caretToEnd = m_heldBack;
            return;
        }
        writeHeldBackText();
        editor->forceActiveFocus();
        if (m_heldBack) {
            m_caretToEndWhenWritten = true;
            return;
        }
        m_caretToEnd = false;
        editor->setProperty("cursorPosition", editor->property("length").toInt());
    });
}

void NoteEditorAdapter::updateAction() {
    if (m_actionID.isEmpty() || m_actionID == m_lastActionID)
        return;
    m_lastActionID = m_actionID;
    // The marker is read when the work runs: the request's id and marker reach this object one after the other.
    QTimer::singleShot(0, this, [this] { applyLineMarker(m_actionMarker); });
}

void NoteEditorAdapter::applyLineMarker(const QString& marker) {
    finishWriting();
    QTextDocument* doc = document();
    if (!m_editor || !doc)
        return;
    const QString text = editorText();
    const qsizetype location = textPosition(m_editor->property("selectionStart").toInt());
    const auto insertion = NoteEditing::applyLineMarker(text, location, marker);
    if (!insertion)
        return;
    // Through the document's own editing, so that undo takes the marker out again.
    QTextCursor cursor(doc);
    cursor.setPosition(documentPosition(insertion->position));
    m_ownEdit = true;
    cursor.insertText(marker);
    endOwnEdit();
    if (m_editor)
        m_editor->setProperty("cursorPosition", documentPosition(insertion->caret));
}

void NoteEditorAdapter::insertNewline() {
    if (!m_editor || !editableWhileWriting(m_editor->property("selectionStart").toInt()))
        finishWriting();
    QTextDocument* doc = document();
    if (!m_editor || !doc)
        return;
    const QString text = noteText();
    const int start = m_editor->property("selectionStart").toInt();
    const int end = m_editor->property("selectionEnd").toInt();
    const auto prefix = NoteEditing::listContinuationPrefix(text, textPosition(start));
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    insertText(cursor, QStringLiteral("\n") + prefix.value_or(QString()));
    if (m_editor)
        m_editor->setProperty("cursorPosition", cursor.position());
}

void NoteEditorAdapter::insertText(QTextCursor& cursor, const QString& text) {
    m_ownEdit = true;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertParagraphs(cursor, text);
    cursor.endEditBlock();
    endOwnEdit();
}

void NoteEditorAdapter::insertParagraphs(QTextCursor& cursor, QStringView text) {
    const int from = cursor.position();
    NoteParagraphs::insertParagraphs(cursor, text);
    // Still inside the edit: the layout never meets the long paragraph.
    cutLongParagraphs(from, cursor.position());
}

void NoteEditorAdapter::cutLongParagraphs(int from, int to) {
    if (QTextDocument* doc = document())
        NoteParagraphs::cutLongParagraphs(*doc, from, to);
}

void NoteEditorAdapter::noteContentsChange(int position, int removed, int added) {
    if (m_writing)
        m_writtenSinceReport = true;
    else
        m_unreported.add(position, removed, added);
    if (m_writing || m_replaying || m_ownEdit || (removed == added && removed > 0))
        return;
    m_itemEdit.add(position, removed, added);
}

void NoteEditorAdapter::settleEdit() {
    QTextDocument* doc = document();
    if (!doc || m_itemEdit.isEmpty())
        return;
    const int from = m_itemEdit.from();
    const int to = std::min(m_itemEdit.to(), doc->characterCount() - 1);
    m_itemEdit.clear();
    m_ownEdit = true;
    QTextCursor cursor(doc);
    bool editing = false;
    for (QTextBlock block = doc->findBlock(from).next(); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (separatorBefore(block) == u'\n')
            continue;
        if (!editing) {
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(formatAfter(u'\n'));
    }
    if (editing)
        cursor.endEditBlock();
    cutLongParagraphs(from, to);
    m_ownEdit = false;
    // Reported by the caller, with the user's edit.
    m_changedInOwnEdit = false;
}

void NoteEditorAdapter::paste() {
    QTextDocument* doc = document();
    const QString text = m_clipboard->text();
    if (!doc || text.isEmpty() || m_editor->property("readOnly").toBool())
        return;
    if (text.size() > PasteInParts::longestAtOnce) {
        pasteInParts(text);
        return;
    }
    QTextCursor cursor(doc);
    cursor.setPosition(m_editor->property("selectionStart").toInt());
    cursor.setPosition(m_editor->property("selectionEnd").toInt(), QTextCursor::KeepAnchor);
    insertText(cursor, text);
    if (m_editor)
        m_editor->setProperty("cursorPosition", cursor.position());
}

void NoteEditorAdapter::pasteInParts(const QString& text) {
    // Positions below are the whole note's.
    finishWriting();
    QTextDocument* doc = document();
    if (!m_editor || !doc)
        return;
    const int start = m_editor->property("selectionStart").toInt();
    const int end = m_editor->property("selectionEnd").toInt();
    // The store gets the note as the paste makes it at once; the item catches up.
    const QString before = noteText();
    const qsizetype from = textPosition(start);
    const qsizetype to = textPosition(end);
    QString after;
    platform::reserveLargeText(after, before.size() - (to - from) + text.size());
    after.append(QStringView(before).left(from)).append(text).append(QStringView(before).mid(to));
    m_paste.start(*doc, start, end, text);
    m_itemEdit.clear();
    reportText(after);
    // The item has only the first part of it.
    m_writtenSinceReport = true;
}

void NoteEditorAdapter::replayHeldInput() {
    // In the order they came; one that starts another paste holds those after it again.
    while (!m_heldInput.empty() && m_editor && !m_paste.active()) {
        const std::unique_ptr<QEvent> event = std::move(m_heldInput.front());
        m_heldInput.erase(m_heldInput.begin());
        QCoreApplication::sendEvent(m_editor, event.get());
    }
}

bool NoteEditorAdapter::copySelection(bool cut) {
    const int start = m_editor->property("selectionStart").toInt();
    const int end = m_editor->property("selectionEnd").toInt();
    if (start == end)
        return false;
    m_clipboard->copy(noteTextBetween(start, end));
    if (cut && !m_editor->property("readOnly").toBool()) {
        QTextCursor cursor(document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    return true;
}

void NoteEditorAdapter::primarySelectionChanged() {
    m_selectionCheckQueued = false;
    QTextDocument* doc = document();
    if (!m_clipboard || !doc || !m_editor)
        return;
    const int start = m_editor->property("selectionStart").toInt();
    const int end = m_editor->property("selectionEnd").toInt();
    m_clipboard->offerSelectionAsNoteText(*doc, start, end, [&] { return noteTextBetween(start, end); });
}

void NoteEditorAdapter::editorSelectionChanged() {
    // The item offers its selection once it has handled the input that made it.
    if (m_clipboard && !m_selectionCheckQueued) {
        m_selectionCheckQueued = true;
        QMetaObject::invokeMethod(this, &NoteEditorAdapter::primarySelectionChanged, Qt::QueuedConnection);
    }
}

bool NoteEditorAdapter::deleteAcrossCut(bool backward) {
    QTextDocument* doc = document();
    const int start = m_editor->property("selectionStart").toInt();
    if (start != m_editor->property("selectionEnd").toInt())
        return false;
    const QTextBlock block = doc->findBlock(start);
    QTextCursor cursor(doc);
    if (backward) {
        // At the start of a piece the character before is the last of the piece before.
        if (start == 0 || block.position() != start || separatorBefore(block) != 0)
            return false;
        cursor.setPosition(start - 1);
        cursor.deletePreviousChar();
    } else {
        const QTextBlock next = block.next();
        if (!next.isValid() || start != next.position() - 1 || separatorBefore(next) != 0)
            return false;
        cursor.setPosition(start + 1);
        cursor.deleteChar();
    }
    return true;
}

bool NoteEditorAdapter::eventFilter(QObject* watched, QEvent* event) {
    if (m_paste.active() && watched == m_editor) {
        switch (event->type()) {
        // Keys typed while a paste goes in come after it, as they would had it gone in at once.
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
            return true;
        // A click or a drop points at the text as it stands: all of it in first.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::DragEnter:
        case QEvent::Drop:
            m_paste.finish();
            break;
        default:
            break;
        }
    }
    if ((m_heldBack || m_partial) && watched == m_editor && filterWhileWriting(event))
        return true;
    if (watched != m_editor || event->type() != QEvent::KeyPress || !document())
        return false;
    return serveKey(static_cast<QKeyEvent*>(event));
}

bool NoteEditorAdapter::filterWhileWriting(QEvent* event) {
    switch (event->type()) {
    // A key that comes while the text is held back finds it shown as it would be without the key (its end first,
    // when the focus put the caret there), then is served as any key is while the rest goes in.
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        writeHeldBackText(true);
        if (m_partial && keyWaitsForWriting(static_cast<QKeyEvent*>(event)))
            finishWriting();
        break;
    case QEvent::InputMethod:
        // Text put in at the caret goes in at once; one that replaces text around it waits.
        writeHeldBackText(true);
        if (m_partial && (static_cast<QInputMethodEvent*>(event)->replacementLength() != 0 ||
                          !editableWhileWriting(m_editor->property("selectionStart").toInt())))
            finishWriting();
        break;
    case QEvent::DragEnter:
    case QEvent::Drop:
        finishWriting();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The text the user pointed at moved down in the item, and the view with it: the press goes to where
        // that text is now. A press on the item still empty pointed at nothing of the text.
        const bool shown = !m_heldBack;
        const qreal gapTop =
            m_partial
                ? document()->documentLayout()->blockBoundingRect(document()->findBlock(int(m_partial->gap))).top() +
                      m_editor->property("topPadding").toReal()
                : 0;
        const qreal shift = finishWriting(true);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!shown || shift == 0 || mouse->position().y() < gapTop)
            break;
        QMouseEvent moved(mouse->type(), mouse->position() + QPointF(0, shift), mouse->scenePosition(),
                          mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                          mouse->pointingDevice());
        QCoreApplication::sendEvent(m_editor, &moved);
        event->setAccepted(moved.isAccepted());
        return true;
    }
    default:
        break;
    }
    return false;
}

bool NoteEditorAdapter::serveKey(QKeyEvent* key) {
    using NoteEditorKeys::Command;
    switch (const Command command = NoteEditorKeys::command(*key)) {
    case Command::Undo:
    case Command::Redo:
        m_replaying = true;
        QMetaObject::invokeMethod(m_editor, command == Command::Undo ? "undo" : "redo");
        m_replaying = false;
        return true;
    // Without the clipboard (an editor made alone) the item pastes and copies as it shows the text.
    case Command::Paste:
        if (m_clipboard)
            paste();
        return m_clipboard != nullptr;
    case Command::Copy:
    case Command::Cut:
        return m_clipboard && copySelection(command == Command::Cut);
    case Command::DeleteBackward:
    case Command::DeleteForward:
        return deleteAcrossCut(command == Command::DeleteBackward) || replaceInOneStep(QString());
    case Command::Type:
        return replaceInOneStep(key->text());
    // Return reaches insertNewline() through the item's key handler.
    case Command::NewLine:
    case Command::None:
        break;
    }
    return false;
}

bool NoteEditorAdapter::editableWhileWriting(int position) const {
    if (!m_partial)
        return true;
    // From the start of the paragraph after the one at the gap on: even Backspace there joins that paragraph to the
    // one at the gap, which keeps its mark, or takes a character of it.
    const QTextBlock atGap = document()->findBlock(int(m_partial->gap));
    return position >= atGap.position() + atGap.length();
}

bool NoteEditorAdapter::keyWaitsForWriting(const QKeyEvent* key) const {
    switch (NoteEditorKeys::reach(*key)) {
    case NoteEditorKeys::Reach::Nothing:
        return false;
    case NoteEditorKeys::Reach::Selection:
        return !editableWhileWriting(m_editor->property("selectionStart").toInt());
    case NoteEditorKeys::Reach::Anywhere:
        break;
    }
    return true;
}

bool NoteEditorAdapter::replaceInOneStep(const QString& text) {
    QTextDocument* doc = document();
    const int start = m_editor->property("selectionStart").toInt();
    const int end = m_editor->property("selectionEnd").toInt();
    if (m_editor->property("readOnly").toBool() || (text.isEmpty() && start == end))
        return false;
    // The item's own edit is one undo step and a cut added after it another, which the first undo alone would take
    // back. An edit that leaves its piece no longer than a piece needs no cut and stays the item's, so that letters
    // typed in a row are still undone together.
    const QTextBlock block = doc->findBlock(start);
    if (block.contains(end) && block.length() - 1 - (end - start) + text.size() <= longestParagraph)
        return false;
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    insertText(cursor, text);
    if (m_editor)
        m_editor->setProperty("cursorPosition", cursor.position());
    return true;
}

void NoteEditorAdapter::editorTextChanged() {
    // An item without the note's text yet has nothing of the note to report. An edit that comes while the rest of
    // the text goes in lies after the gap (what could reach before it waits for the whole text): the store gets the
    // whole text with it, and the rest goes on going in.
    if (m_writing || m_heldBack || !m_editor)
        return;
    if (m_pendingMarks) {
        // The item has just filled its document with the text written before it was made.
        m_writing = true;
        markParagraphs(*m_pendingMarks);
        m_writing = false;
        m_pendingMarks.reset();
        m_itemEdit.clear();
        return;
    }
    if (m_ownEdit) {
        m_changedInOwnEdit = true;
        return;
    }
    if (!m_replaying)
        settleEdit();
    reportEdit();
}

void NoteEditorAdapter::allWrittenIn() {
    // The item now holds the whole of what the store was last told or gave, and a key needs to read only the stretch
    // it changed: reading the whole note again from the paragraphs cost ten megabytes' first key a quarter second.
    if (m_inSync && m_unreported.isEmpty())
        m_writtenSinceReport = false;
}

void NoteEditorAdapter::endOwnEdit() {
    m_ownEdit = false;
    if (m_changedInOwnEdit) {
        m_changedInOwnEdit = false;
        reportEdit();
    }
}

void NoteEditorAdapter::reportEdit() {
    if (!m_editor)
        return;
    if (m_partial) {
        m_partial->edited = true;
        m_pacing.holdForFrame(m_editor->window());
    }
    reportText(changedNoteText());
}

void NoteEditorAdapter::reportText(const QString& text) {
    m_lastSynced = text;
    m_inSync = true;
    m_unreported.clear();
    m_reportWhole = false;
    m_writtenSinceReport = false;
    if (!m_editing && editorHasFocus()) {
        m_editing = true;
        emit beganEditing();
    }
    emit edited(text);
}

void NoteEditorAdapter::editorFocusChanged() {
    if (!editorHasFocus())
        m_editing = false;
}
