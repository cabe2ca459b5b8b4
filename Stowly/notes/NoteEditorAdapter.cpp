#include "notes/NoteEditorAdapter.h"

#include "base/TextRules.h"
#include "notes/NoteEditing.h"

#include <QTimer>

#include <algorithm>

NoteEditorAdapter::NoteEditorAdapter(QObject* parent) : QObject(parent) {}

void NoteEditorAdapter::setEditor(QQuickItem* editor) {
    if (editor == m_editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (m_editor) {
        connect(m_editor, SIGNAL(textChanged()), this, SLOT(editorTextChanged()));
        connect(m_editor, &QQuickItem::activeFocusChanged, this, &NoteEditorAdapter::editorFocusChanged);
    }
    emit editorChanged();
    if (m_complete)
        updateText();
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
    updateText();
    updateFocus();
}

QString NoteEditorAdapter::editorText() const {
    return m_editor ? m_editor->property("text").toString() : QString();
}

bool NoteEditorAdapter::editorHasFocus() const {
    return m_editor && m_editor->hasActiveFocus();
}

void NoteEditorAdapter::writeEditorText(const QString& text) {
    const int caret = m_editor->property("cursorPosition").toInt();
    m_writing = true;
    m_editor->setProperty("text", text);
    m_writing = false;
    m_editor->setProperty("cursorPosition", std::min<int>(caret, int(text.size())));
}

void NoteEditorAdapter::updateText() {
    if (!m_editor)
        return;
    const QString shown = editorText();
    if (TextRules::canonicallyEqual(shown, m_text)) {
        m_lastSynced = m_text;
        return;
    }
    // The store lagging behind the user's typing is not written back; a text new to both sides is.
    if (!editorHasFocus() || !TextRules::canonicallyEqual(m_text, m_lastSynced))
        writeEditorText(m_text);
    m_lastSynced = m_text;
}

void NoteEditorAdapter::updateFocus() {
    if (m_focusRequest == m_lastFocusRequest)
        return;
    m_lastFocusRequest = m_focusRequest;
    // After the update that asked for it; the item may be gone by then (another note selected).
    QTimer::singleShot(0, this, [editor = m_editor] {
        if (!editor || !editor->window())
            return;
        editor->forceActiveFocus();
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
    if (!m_editor)
        return;
    const QString text = editorText();
    const int location = m_editor->property("selectionStart").toInt();
    const auto insertion = NoteEditing::applyLineMarker(text, location, marker);
    if (!insertion)
        return;
    // Through the item's own editing, so that undo takes the marker out again.
    QMetaObject::invokeMethod(m_editor, "insert", Q_ARG(int, int(insertion->position)), Q_ARG(QString, marker));
    if (m_editor)
        m_editor->setProperty("cursorPosition", int(insertion->caret));
}

void NoteEditorAdapter::insertNewline() {
    if (!m_editor)
        return;
    const QString text = editorText();
    const int start = m_editor->property("selectionStart").toInt();
    const int end = m_editor->property("selectionEnd").toInt();
    const auto prefix = NoteEditing::listContinuationPrefix(text, start);
    if (end > start)
        QMetaObject::invokeMethod(m_editor, "remove", Q_ARG(int, start), Q_ARG(int, end));
    if (!m_editor)
        return;
    const QString inserted = QStringLiteral("\n") + prefix.value_or(QString());
    QMetaObject::invokeMethod(m_editor, "insert", Q_ARG(int, start), Q_ARG(QString, inserted));
    if (m_editor)
        m_editor->setProperty("cursorPosition", start + int(inserted.size()));
}

void NoteEditorAdapter::editorTextChanged() {
    if (m_writing || !m_editor)
        return;
    const QString text = editorText();
    m_lastSynced = text;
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
