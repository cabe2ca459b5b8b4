#pragma once

class QKeyEvent;

// What a key pressed in the note editor does to the note's text, as functions of the key alone, so that the editor
// only acts on the answers.
namespace NoteEditorKeys {

enum class Command {
    // Anything the item does by itself: moving the caret, a shortcut, a key that does nothing.
    None,
    Undo,
    Redo,
    Paste,
    Copy,
    Cut,
    DeleteBackward,
    DeleteForward,
    // A printable character or a tab goes in.
    Type,
    // Return or Enter: a new line (which may carry a list marker).
    NewLine,
};

Command command(const QKeyEvent& key);

enum class Reach {
    // Changes nothing of the text: the caret or the selection moves, or a modifier key alone.
    Nothing,
    // An edit at the caret or over the selection.
    Selection,
    // May change any part of the text (undo, redo, a shortcut, a direction key).
    Anywhere,
};

// What of the text the key may change. Copying changes nothing.
Reach reach(const QKeyEvent& key);

} // namespace NoteEditorKeys
