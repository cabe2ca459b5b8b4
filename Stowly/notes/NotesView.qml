import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Stowly

// The Note tab: the sidebar (new note, search, the list) beside the selected note's pane (header, recording bar,
// editor, formatting bar). Nothing here animates.
Rectangle {
    id: view
    required property NotesManager manager
    required property PanelState panelState
    required property NotificationCenter notificationCenter
    // None until a recorder exists: the record control stays hidden.
    property NoteRecorder recorder: null
    // None in a tab made without the clipboard: the editor then pastes and copies as it shows the text.
    property NoteClipboard noteClipboard: null
    property alias searchText: vm.searchText
    readonly property NotesViewModel viewModel: vm

    color: Theme.noteTabBackground

    component Divider: Rectangle {
        implicitWidth: 1
        implicitHeight: 1
        color: Theme.noteDivider
    }

    NotesViewModel {
        id: vm
        manager: view.manager
        panelState: view.panelState
        recorder: view.recorder
        notificationCenter: view.notificationCenter
    }

    Component.onCompleted: vm.restoreSelection()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "sidebar"
            Layout.preferredWidth: 124
            Layout.fillHeight: true
            color: Theme.noteSidebarBackground

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    Layout.topMargin: 10
                    Layout.bottomMargin: 8
                    spacing: 8
                    Text {
                        text: qsTr("Notes")
                        font.pixelSize: Theme.fontSizeTitle
                        font.weight: Font.DemiBold
                        color: Theme.noteHeading
                    }
                    Item { Layout.fillWidth: true }
                    NoteSymbolButton {
                        objectName: "newNoteButton"
                        symbol: "square.and.pencil"
                        symbolSize: Theme.fontSizeBody
                        symbolColor: Theme.newNoteSymbol
                        fill: Theme.quietButtonFill
                        radius: 7
                        tooltip: qsTr("New note")
                        onClicked: vm.createNewNote()
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    Layout.bottomMargin: 7
                    implicitHeight: 28
                    radius: 8
                    color: Theme.noteSearchFill

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 5
                        Text {
                            font.family: Symbols.fontFamily
                            font.pixelSize: Theme.fontSizeSmall
                            text: Symbols.glyph("magnifyingglass")
                            color: Theme.noteSearchSymbol
                        }
                        TextInput {
                            id: searchField
                            objectName: "searchField"
                            Layout.fillWidth: true
                            clip: true
                            text: vm.searchText
                            onTextEdited: vm.searchText = text
                            font.pixelSize: Theme.fontSizeLabel
                            color: Theme.noteSearchText
                            selectionColor: Theme.textSelection
                            selectByMouse: true
                            Text {
                                anchors.fill: parent
                                visible: searchField.text === ""
                                text: qsTr("Search")
                                font: searchField.font
                                color: Theme.faintText
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }

                Divider {
                    Layout.fillWidth: true
                    opacity: 0.2
                }

                Item {
                    objectName: "emptyListPlaceholder"
                    visible: vm.filteredNotesEmpty
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Column {
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            font.family: Symbols.fontFamily
                            font.pixelSize: Theme.emptyListSymbolSize
                            text: Symbols.glyph("doc.text.magnifyingglass")
                            color: Theme.faintText
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("No notes")
                            font.pixelSize: Theme.fontSizeLabel
                            font.weight: Font.Medium
                            color: Theme.faintText
                        }
                    }
                }

                ListView {
                    id: noteList
                    objectName: "noteList"
                    visible: !vm.filteredNotesEmpty
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    topMargin: 6
                    bottomMargin: 6
                    leftMargin: 6
                    rightMargin: 6
                    boundsBehavior: Flickable.StopAtBounds
                    model: vm.filteredNotesModel
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                    delegate: NoteDocumentRow {
                        required property var model
                        width: noteList.width - noteList.leftMargin - noteList.rightMargin
                        title: model.title
                        preview: model.preview
                        timeText: model.modifiedTimeText
                        isSelected: model.id === vm.selectedID
                        onClicked: vm.applyNoteOperation(NotesViewModel.NoteOperation.Select, model.id)
                    }
                }
            }
        }

        Divider {
            Layout.fillHeight: true
            opacity: 0.28
        }

        Item {
            objectName: "editorPane"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "emptySelectionPlaceholder"
                anchors.centerIn: parent
                visible: !vm.hasSelectedNote
                spacing: 10
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.family: Symbols.fontFamily
                    font.pixelSize: Theme.noNoteSymbolSize
                    text: Symbols.glyph("note.text")
                    color: Theme.faintText
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Select a note")
                    font.pixelSize: Theme.fontSizeEmphasis
                    font.weight: Font.Medium
                    color: Theme.faintText
                }
            }

            // One pane per selected note: another note gets a new pane, editor included.
            Repeater {
                model: vm.paneNoteID !== "" ? [vm.paneNoteID] : []

                ColumnLayout {
                    id: pane
                    required property string modelData
                    objectName: "notePane"
                    width: parent ? parent.width : 0
                    height: parent ? parent.height : 0
                    spacing: 0

                    RowLayout {
                        objectName: "paneHeader"
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        Layout.preferredHeight: 48
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "paneTitle"
                                Layout.fillWidth: true
                                text: vm.selectedTitle
                                font.pixelSize: Theme.fontSizeTitle
                                font.weight: Font.DemiBold
                                color: Theme.notePaneTitle
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                objectName: "paneDate"
                                text: vm.selectedModifiedText
                                font.pixelSize: Theme.fontSizeCaption
                                color: Theme.notePaneDate
                            }
                        }
                        Text {
                            objectName: "transcriptToggle"
                            visible: vm.showsTranscriptToggle
                            text: vm.transcriptToggleText
                            font.pixelSize: Theme.fontSizeCaption
                            font.weight: Font.DemiBold
                            color: Theme.noteTranscriptToggle
                            MouseArea {
                                id: toggleArea
                                anchors.fill: parent
                                anchors.margins: -4
                                hoverEnabled: true
                                onClicked: vm.applyNoteOperation(NotesViewModel.NoteOperation.ToggleTranscriptVersion,
                                                                 pane.modelData)
                            }
                            ToolTip.visible: toggleArea.containsMouse
                            ToolTip.delay: Theme.toolTipDelay
                            ToolTip.text: vm.transcriptToggleTooltip
                        }
                        NoteRecordControl {
                            model: vm
                        }
                        NoteSymbolButton {
                            objectName: "deleteNoteButton"
                            symbol: "trash"
                            symbolSize: Theme.fontSizeLabel
                            symbolWeight: Font.Normal
                            symbolColor: Theme.deleteNoteSymbol
                            tooltip: qsTr("Delete note")
                            onClicked: vm.deleteSelectedNote(pane.modelData)
                        }
                    }

                    Rectangle {
                        objectName: "recordingStatusBar"
                        visible: vm.showsRecorderForSelected
                        Layout.fillWidth: true
                        implicitHeight: statusBar.implicitHeight + 16
                        color: Theme.recorderBarFill
                        NoteRecordingStatusBar {
                            id: statusBar
                            model: vm
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            anchors.topMargin: 8
                            anchors.bottomMargin: 8
                        }
                    }

                    Divider {
                        Layout.fillWidth: true
                        opacity: 0.2
                    }

                    NoteEditor {
                        objectName: "noteEditorPane"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        model: vm
                        noteId: pane.modelData
                        clipboard: view.noteClipboard
                    }

                    Divider {
                        Layout.fillWidth: true
                        opacity: 0.2
                    }

                    NoteFormattingBar {
                        Layout.fillWidth: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        Layout.preferredHeight: 36
                        model: vm
                    }
                }
            }
        }
    }
}
