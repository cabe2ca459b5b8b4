import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Stowly

// One dictation of the history: its text (selectable, at most three lines), when it was made, how long it was and
// how many words it has; while hovered, copy and remove buttons. A click anywhere else on the row copies it. The
// row keeps no state: what it shows and does comes from its properties and signals.
Item {
    id: row

    property string itemId
    property string itemText
    property string ageText
    property real duration: 0
    property bool isHovered: false

    signal hoverChanged(bool hovered)
    signal copyRequested()
    signal removeRequested()

    implicitHeight: content.implicitHeight + 14

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 8
        color: row.isHovered ? Theme.voiceSurfaceRaised : Theme.voiceRowFill
    }

    // Passive, so the pointer resting on a button still counts as over the row.
    HoverHandler {
        onHoveredChanged: row.hoverChanged(hovered)
    }
    TapHandler {
        onTapped: row.copyRequested()
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 16
            implicitHeight: 18
            Text {
                anchors.centerIn: parent
                font.family: Symbols.fontFamily
                font.pixelSize: Theme.fontSizeSmall
                text: Symbols.glyph("waveform")
                color: Theme.voiceRowSymbol
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 4

            TextEdit {
                id: body
                objectName: "rowText"
                Layout.fillWidth: true
                // Three lines at most; the rest is cut off.
                Layout.preferredHeight: Math.min(contentHeight, lineMetrics.lineSpacing * 3)
                clip: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: row.itemText
                font.pixelSize: Theme.fontSizeBody
                color: Theme.voiceRowText
                selectionColor: Theme.voiceSelection
                // The text takes the press for selecting, so a plain click on it copies from here.
                TapHandler {
                    onTapped: row.copyRequested()
                }
                FontMetrics {
                    id: lineMetrics
                    font: body.font
                }
            }

            Row {
                spacing: 7
                Text {
                    objectName: "rowAge"
                    text: row.ageText
                    font.pixelSize: Theme.fontSizeCaption
                    color: Theme.voiceTertiaryText
                }
                Text {
                    objectName: "rowDuration"
                    text: DictationPresentation.formatDuration(row.duration)
                    font.pixelSize: Theme.fontSizeCaption
                    color: Theme.voiceTertiaryText
                }
                Text {
                    objectName: "rowWords"
                    text: DictationPresentation.wordCountText(row.itemText)
                    font.pixelSize: Theme.fontSizeCaption
                    color: Theme.voiceTertiaryText
                }
            }
        }

        Row {
            objectName: "rowButtons"
            Layout.alignment: Qt.AlignTop
            visible: row.isHovered
            spacing: 4

            RowButton {
                objectName: "copyButton"
                symbol: "doc.on.doc"
                tip: qsTr("Copy")
                onClicked: row.copyRequested()
            }
            RowButton {
                objectName: "removeButton"
                symbol: "xmark"
                tip: qsTr("Remove")
                onClicked: row.removeRequested()
            }
        }
    }

    component RowButton: Rectangle {
        id: button
        property string symbol
        property string tip
        signal clicked()

        implicitWidth: 22
        implicitHeight: 22
        radius: 5
        color: Theme.voiceSurfaceRaised

        Text {
            anchors.centerIn: parent
            font.family: Symbols.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            font.weight: Font.Medium
            text: Symbols.glyph(button.symbol)
            color: Theme.voiceSecondaryText
        }
        // Above the row's own tap handler, so a click here runs this button's action alone.
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
        ToolTip.visible: area.containsMouse
        ToolTip.delay: Theme.toolTipDelay
        ToolTip.text: tip
    }
}
