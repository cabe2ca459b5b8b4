import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Stowly

// What the recorder is doing, under the header of the note it records into: preparing, the recording with its live
// transcript, finishing, or the failure with a button that dismisses it.
Item {
    id: bar
    required property NotesViewModel model
    readonly property color red: Theme.recordingRed
    readonly property color orange: Theme.warningOrange

    implicitHeight: {
        switch (model.statusBar) {
        case NotesViewModel.StatusBar.Preparing:
        case NotesViewModel.StatusBar.Finishing:
            return progressRow.implicitHeight
        case NotesViewModel.StatusBar.Recording:
            return recordingRow.implicitHeight
        case NotesViewModel.StatusBar.Failure:
            return failureRow.implicitHeight
        }
        return 0
    }

    RowLayout {
        id: progressRow
        objectName: model.statusBar === NotesViewModel.StatusBar.Preparing ? "preparingRow" : "finishingRow"
        anchors { left: parent.left; right: parent.right }
        visible: bar.model.statusBar === NotesViewModel.StatusBar.Preparing
                 || bar.model.statusBar === NotesViewModel.StatusBar.Finishing
        spacing: 7
        BusyIndicator {
            implicitWidth: 14
            implicitHeight: 14
            running: progressRow.visible
        }
        Text {
            text: bar.model.statusBar === NotesViewModel.StatusBar.Preparing ? qsTr("Preparing local transcription…")
                                                                           : qsTr("Finishing transcript…")
            font.pixelSize: Theme.fontSizeSmall
            font.weight: Font.Medium
            color: Theme.brightText
        }
        Item { Layout.fillWidth: true }
    }

    ColumnLayout {
        id: recordingRow
        objectName: "recordingRow"
        anchors { left: parent.left; right: parent.right }
        visible: bar.model.statusBar === NotesViewModel.StatusBar.Recording
        spacing: 7

        RowLayout {
            Layout.fillWidth: true
            spacing: 7
            Rectangle {
                implicitWidth: 7
                implicitHeight: 7
                radius: 3.5
                color: bar.red
            }
            ColumnLayout {
                spacing: 1
                Text {
                    text: bar.model.recordingTitle
                    font.pixelSize: Theme.fontSizeSmall
                    font.weight: Font.DemiBold
                    color: Theme.brightText
                }
                Text {
                    text: qsTr("On-device transcript · audio is not retained")
                    font.pixelSize: Theme.fontSizeCaption
                    color: Theme.recorderCaption
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "barStopButton"
                implicitWidth: stopText.implicitWidth + 14
                implicitHeight: stopText.implicitHeight + 6
                radius: 5
                color: Theme.recordButtonRed
                Text {
                    id: stopText
                    anchors.centerIn: parent
                    text: qsTr("Stop")
                    font.pixelSize: Theme.fontSizeCaption
                    font.weight: Font.DemiBold
                    color: Theme.brightText
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.model.performRecorderAction(NotesViewModel.RecorderAction.Stop)
                }
            }
        }
        Text {
            objectName: "liveTranscript"
            Layout.fillWidth: true
            text: bar.model.liveTranscriptText
            font.pixelSize: Theme.fontSizeSmall
            color: bar.model.isListening ? Theme.liveTranscriptListening : Theme.liveTranscript
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
        }
        Text {
            objectName: "consentLine"
            Layout.fillWidth: true
            visible: bar.model.showsConsentLine
            text: qsTr("Make sure everyone knows the meeting is being recorded.")
            font.pixelSize: Theme.fontSizeCaption
            color: Theme.consentText
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "noticeLine"
            Layout.fillWidth: true
            visible: bar.model.notice !== ""
            text: bar.model.notice
            font.pixelSize: Theme.fontSizeCaption
            color: Theme.noticeText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
        }
    }

    RowLayout {
        id: failureRow
        objectName: "failureRow"
        anchors { left: parent.left; right: parent.right }
        visible: bar.model.statusBar === NotesViewModel.StatusBar.Failure
        spacing: 7
        Text {
            Layout.alignment: Qt.AlignTop
            font.family: Symbols.fontFamily
            font.pixelSize: Theme.fontSizeBody
            text: Symbols.glyph("exclamationmark.triangle.fill")
            color: bar.orange
        }
        Text {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            text: bar.model.failureMessage
            font.pixelSize: Theme.fontSizeCaption
            color: Theme.recorderFailureText
            wrapMode: Text.Wrap
        }
        NoteSymbolButton {
            objectName: "dismissFailureButton"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 16
            implicitHeight: 16
            symbol: "xmark"
            symbolColor: Theme.brightText
            onClicked: bar.model.performRecorderAction(NotesViewModel.RecorderAction.DismissFailure)
        }
    }
}
