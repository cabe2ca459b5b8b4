import QtQuick
import QtQuick.Layouts
import Stowly

// The record card: the record button beside the status (dot and text), the level meter while recording, else the
// hold-to-talk hint, and the Accessibility button or the hint below.
Rectangle {
    id: card

    required property DictationViewModel viewModel

    function tintColor(tint) {
        switch (tint) {
        case DictationPresentation.Tint.Red:
            return Theme.recordingRed
        case DictationPresentation.Tint.Orange:
            return Theme.warningOrange
        case DictationPresentation.Tint.Green:
            return Theme.success
        }
        return Theme.voiceAccent
    }

    objectName: "recordCard"
    Layout.fillWidth: true
    Layout.leftMargin: 10
    Layout.rightMargin: 10
    Layout.bottomMargin: 9
    implicitHeight: cardRow.implicitHeight + 22
    radius: 12
    color: Theme.voiceSurface
    border.width: 1
    border.color: Theme.voiceHairline

    RowLayout {
        id: cardRow
        anchors.fill: parent
        anchors.margins: 11
        spacing: 12
        DictationRecordButton {
            viewModel: card.viewModel
        }

        ColumnLayout {
            objectName: "statusColumn"
            Layout.fillWidth: true
            spacing: 5

            // A message that is longer than the line wraps: a failure is read whole, never cut off.
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Rectangle {
                    objectName: "statusDot"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Math.max(0, (statusLineMetrics.height - height) / 2)
                    implicitWidth: 6
                    implicitHeight: 6
                    radius: 3
                    color: card.tintColor(card.viewModel.statusTint)
                }
                Text {
                    id: statusText
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: card.viewModel.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                    color: Theme.voicePrimaryText
                    wrapMode: Text.Wrap
                }
                FontMetrics {
                    id: statusLineMetrics
                    font: statusText.font
                }
            }

            // The meter exists only while recording.
            Loader {
                objectName: "levelMeter"
                active: card.viewModel.isRecording
                visible: active
                Layout.preferredHeight: 18
                sourceComponent: DictationLevelMeter {
                    height: 18
                    level: card.viewModel.audioLevel
                }
            }

            Row {
                objectName: "holdToTalkHint"
                visible: !card.viewModel.isRecording
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Hold")
                    font.pixelSize: Theme.fontSizeSmall
                    font.weight: Font.Medium
                    color: Theme.voiceSecondaryText
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: keyCap.implicitWidth + 18
                    implicitHeight: keyCap.implicitHeight + 8
                    radius: 6
                    color: Theme.keyCapFill
                    Text {
                        id: keyCap
                        objectName: "keyCap"
                        anchors.centerIn: parent
                        text: card.viewModel.talkKeyLabel
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSizeLabel
                        font.bold: true
                        color: Theme.brightText
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("to talk")
                    font.pixelSize: Theme.fontSizeSmall
                    font.weight: Font.Medium
                    color: Theme.voiceSecondaryText
                }
            }

            Text {
                objectName: "accessibilityButton"
                visible: card.viewModel.accessibilityElement === DictationPresentation.AccessibilityElement.EnableButton
                text: qsTr("Enable Accessibility for global %1").arg(card.viewModel.talkKeyLabel)
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeCaption
                font.weight: Font.Medium
                color: Theme.voiceAccent
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.viewModel.requestAccessibility()
                }
            }
            Text {
                objectName: "hintText"
                Layout.fillWidth: true
                visible: card.viewModel.accessibilityElement === DictationPresentation.AccessibilityElement.Hint
                text: card.viewModel.hintText
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeCaption
                color: Theme.voiceTertiaryText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
