/*
 * Classifies a key event for the note editor from the event alone. command() names the edit the
 * key asks for, and reach() tells how much of the text it may change. Both test the standard
 * shortcuts before the key code, and both use the same modifier filter and typed-character test.
 * No state is kept, so calls may come in any order.
 */
#include "notes/NoteEditorKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace NoteEditorKeys {

namespace {

// Keypad and group-switch bits are dropped, so Enter on the keypad, or a key in another layout
// group, still counts as plain.
Qt::KeyboardModifiers modifiersOf(const QKeyEvent& key) {
    return key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

bool typesCharacter(const QKeyEvent& key) {
    const QString typed = key.text();
    // Only the first unit of the text decides. A tab counts although it is not printable; other
    // control characters do not.
    return !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t');
}

} // namespace

Command command(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Undo))
        return Command::Undo;
    if (key.matches(QKeySequence::Redo))
        return Command::Redo;
    if (key.matches(QKeySequence::Paste))
        return Command::Paste;
    if (key.matches(QKeySequence::Copy))
        return Command::Copy;
    if (key.matches(QKeySequence::Cut))
        return Command::Cut;
    const bool plain = (modifiersOf(key) & ~Qt::ShiftModifier) == 0;
    // Backspace and Delete are compared with the raw modifiers. With Shift or any other modifier,
    // even the keypad one, they fall through to None, while Return and Enter allow Shift.
    if (key.modifiers() == Qt::NoModifier && key.key() == Qt::Key_Backspace)
        return Command::DeleteBackward;
    if (key.modifiers() == Qt::NoModifier && key.key() == Qt::Key_Delete)
        return Command::DeleteForward;
    if (plain && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter))
        return Command::NewLine;
    if (typesCharacter(key))
        return Command::Type;
    return Command::None;
}

Reach reach(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Copy))
        return Reach::Nothing;
    if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo) || key.matches(QKeySequence::Cut))
        return Reach::Anywhere;
    const Qt::KeyboardModifiers modifiers = modifiersOf(key);
    switch (key.key()) {
    // Moving the caret or the selection changes nothing of the text.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only Shift and Control extend the selection or jump the caret. With Alt or Meta, say
        // Alt+Left, the key may be a shortcut and so reaches anywhere.
        return (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) != 0 ? Reach::Anywhere : Reach::Nothing;
    // Nor does a modifier key alone, before the key it comes with.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Reach::Nothing;
    default:
        break;
    }
    const bool plain = (modifiers & ~Qt::ShiftModifier) == 0;
    const bool editing =
        key.matches(QKeySequence::Paste) ||
        (plain && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Backspace ||
                   key.key() == Qt::Key_Delete || typesCharacter(key)));
    if (editing)
        return Reach::Selection;
    // Other keys without a modifier (Escape, function keys) change nothing of the text but the direction keys;
    // shortcuts may.
    return !plain || key.key() == Qt::Key_Direction_L || key.key() == Qt::Key_Direction_R ? Reach::Anywhere
                                                                                          : Reach::Nothing;
}

} // namespace NoteEditorKeys
