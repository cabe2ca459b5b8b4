import QtQuick
import QtQuick.Layouts
import Stowly

// Under the editor: the two list buttons and the reminder of where a note's title comes from.
RowLayout {
    id: formattingBar
    required property NotesViewModel model
    spacing: 6

    NoteSymbolButton {
        objectName: "bulletButton"
        implicitWidth: 27
        symbol: "list.bullet"
        fill: Theme.noteButtonFill
        radius: 6
        tooltip: qsTr("Bulleted list")
        onClicked: formattingBar.model.requestEditorAction(NotesViewModel.EditorActionKind.Bullet)
    }
    NoteSymbolButton {
        objectName: "checklistButton"
        implicitWidth: 27
        symbol: "checklist"
        fill: Theme.noteButtonFill
        radius: 6
        tooltip: qsTr("Checklist")
        onClicked: formattingBar.model.requestEditorAction(NotesViewModel.EditorActionKind.Checklist)
    }
    Item { Layout.fillWidth: true }
    Text {
        text: qsTr("First line becomes the title")
        font.pixelSize: Theme.fontSizeCaption
        color: Theme.metaText
    }
}
