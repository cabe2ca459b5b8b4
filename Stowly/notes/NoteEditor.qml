import QtQuick
import QtQuick.Controls
import Stowly

// The plain-text editor of one note. Built anew for every selected note.
Item {
    id: editor
    required property NotesViewModel model
    required property string noteId
    property NoteClipboard clipboard: null
    property alias textArea: textArea

    // Made before the text item and so complete after it: the note's text goes straight into its document.
    NoteEditorAdapter {
        id: adapter
        objectName: "noteEditorAdapter"
        editor: textArea
        clipboard: editor.clipboard
        text: editor.model.selectedBody
        focusRequest: editor.model.focusRequest
        actionID: editor.model.editorActionID
        actionMarker: editor.model.editorActionMarker
        onEdited: text => editor.model.updateBody(text, editor.noteId)
        onBeganEditing: editor.model.noteBeganEditing(editor.noteId)
    }

    ScrollView {
    anchors.fill: parent
    clip: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    TextArea {
        id: textArea
        objectName: "noteEditor"
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font.pixelSize: Theme.fontSizeTitle
        color: Theme.noteEditorText
        selectionColor: Theme.textSelection
        selectedTextColor: Theme.brightText
        selectByMouse: true
        persistentSelection: false
        padding: 12
        background: null
        cursorDelegate: Rectangle {
            width: 1
            color: Theme.brightText
            visible: textArea.activeFocus && textArea.cursorVisible
        }

        Keys.onReturnPressed: event => {
            adapter.insertNewline()
            event.accepted = true
        }
        Keys.onEnterPressed: event => {
            adapter.insertNewline()
            event.accepted = true
        }
    }
    }
}
