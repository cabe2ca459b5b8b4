import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Stowly

// The pane header's recording control: the record menu while idle or failed, a spinner while the recorder prepares
// or finishes, the Stop button with the elapsed time while it records; nothing without a recorder.
Item {
    id: control
    required property NotesViewModel model
    readonly property color red: Theme.recordingRed

    visible: model.recordControl !== NotesViewModel.RecordControl.Hidden
    implicitWidth: model.recordControl === NotesViewModel.RecordControl.StopButton ? stopRow.implicitWidth : 24
    implicitHeight: 24

    NoteSymbolButton {
        objectName: "recordMenuButton"
        anchors.fill: parent
        visible: control.model.recordControl === NotesViewModel.RecordControl.RecordMenu
        symbol: "record.circle"
        symbolSize: Theme.fontSizeBody
        symbolColor: Theme.recordButtonRed
        tooltip: qsTr("Record a voice note or meeting")
        onClicked: menu.popup(0, height)

        Menu {
            id: menu
            objectName: "recordMenu"
        }
        // One entry per kind, in the view model's order, each inserted into the menu as it is made.
        Instantiator {
            model: control.model.recordMenuItems
            delegate: MenuItem {
                id: entry
                required property var modelData
                text: modelData.title
                contentItem: Column {
                    spacing: 2
                    Row {
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            font.family: Symbols.fontFamily
                            font.pixelSize: Theme.menuSymbolSize
                            color: entry.palette.windowText
                            text: Symbols.glyph(entry.modelData.symbol)
                        }
                        Text {
                            text: entry.modelData.title
                            font.pixelSize: Theme.fontSizeEmphasis
                            color: entry.palette.windowText
                        }
                    }
                    // The kind's caption is a line of the entry, not a choice of its own.
                    Text {
                        leftPadding: 19
                        text: entry.modelData.caption
                        font.pixelSize: Theme.fontSizeLabel
                        color: entry.palette.windowText
                        opacity: 0.6
                    }
                }
                onTriggered: control.model.startRecording(entry.modelData.kind)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    BusyIndicator {
        objectName: "recordSpinner"
        anchors.centerIn: parent
        width: 16
        height: 16
        visible: control.model.recordControl === NotesViewModel.RecordControl.Spinner
        running: visible
    }

    RowLayout {
        id: stopRow
        objectName: "headerStopButton"
        anchors.centerIn: parent
        visible: control.model.recordControl === NotesViewModel.RecordControl.StopButton
        spacing: 4
        Rectangle {
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: control.red
        }
        Text {
            text: control.model.elapsedText
            font.pixelSize: Theme.fontSizeCaption
            font.weight: Font.DemiBold
            color: control.red
        }
    }
    MouseArea {
        id: stopArea
        anchors.fill: parent
        visible: stopRow.visible
        hoverEnabled: true
        onClicked: control.model.performRecorderAction(NotesViewModel.RecorderAction.Stop)
    }
    ToolTip.visible: stopArea.visible && stopArea.containsMouse
    ToolTip.delay: Theme.toolTipDelay
    ToolTip.text: qsTr("Stop recording")
}
