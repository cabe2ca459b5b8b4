import QtQuick
import Stowly
import QtQuick.Controls
import QtQuick.Layouts

// One entry of the Clip tab: kind symbol, preview, source and age, and while hovered the pin, copy and remove
// buttons. A click anywhere but on those buttons copies the entry. The row owns no state: what it shows comes
// from its properties and what it does from the three actions the tab hands it.
Item {
    id: row

    property string itemId
    // Shows a thumbnail of the image instead of text.
    property bool isImage: false
    property string preview
    property string sourceApp
    property string ageText
    property string symbol
    property var thumbnail
    property bool isHovered: false
    property bool isPinned: false
    property var copyAction: function() {}
    // May be null: the pin button is still shown and does nothing.
    property var pinAction: null
    property var removeAction: function() {}

    // Reports the pointer entering (true) and leaving (false) the row.
    signal hoverChanged(bool hovered)


    implicitHeight: content.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: row.isHovered ? Theme.hoverFill : "transparent"
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.copyAction()
    }

    HoverHandler {
        onHoveredChanged: row.hoverChanged(hovered)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        Text {
            id: kindSymbol
            Layout.preferredWidth: 16
            horizontalAlignment: Text.AlignHCenter
            font.family: Symbols.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            text: Symbols.glyph(row.symbol)
            color: row.isPinned ? Theme.pinYellow : Theme.dimText
        }

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: 1

            RoundedImage {
                id: thumbnail
                objectName: "thumbnail"
                // Width over height of the image; the thumbnail fits into 48 points of height and the width the
                // row leaves the column beside the symbol and, while hovered, the buttons. Worked out from the row
                // rather than from the column, whose width follows what it holds.
                readonly property real aspect: implicitHeight > 0 ? implicitWidth / implicitHeight : 1
                readonly property real room: content.width - kindSymbol.Layout.preferredWidth - content.spacing
                    - (row.isHovered ? pinButton.width + copyButton.width + removeButton.width
                                       + 3 * content.spacing : 0)
                visible: row.isImage
                image: row.thumbnail
                maxHeight: 48
                radius: 4
                Layout.alignment: Qt.AlignLeft
                Layout.preferredHeight: row.isImage ? Math.max(0, Math.min(48, room / aspect)) : 0
                Layout.preferredWidth: Layout.preferredHeight * aspect
            }

            Text {
                visible: !row.isImage
                Layout.fillWidth: true
                text: row.preview
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Theme.fontSizeBody
                color: Theme.primaryText
            }

            Row {
                // Filling the width lets the column fill the row also when it shows only a thumbnail.
                Layout.fillWidth: true
                spacing: 6
                Text {
                    visible: row.sourceApp !== ""
                    text: row.sourceApp
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSizeSmall
                    color: Theme.metaText
                }
                Text {
                    text: row.ageText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSizeSmall
                    color: Theme.faintestText
                }
            }
        }

        RowButton {
            id: pinButton
            visible: row.isHovered
            symbol: row.isPinned ? "pin.slash.fill" : "pin"
            symbolColor: row.isPinned ? Theme.pinYellow : Theme.inactiveTab
            fill: Theme.buttonFill
            tip: row.isPinned ? qsTr("Unpin") : qsTr("Pin")
            onClicked: if (row.pinAction) row.pinAction()
        }
        RowButton {
            id: copyButton
            visible: row.isHovered
            symbol: "doc.on.doc"
            symbolColor: Theme.buttonSymbol
            fill: Theme.buttonFill
            tip: qsTr("Copy")
            onClicked: row.copyAction()
        }
        RowButton {
            id: removeButton
            visible: row.isHovered
            symbol: "xmark"
            symbolSize: Theme.fontSizeCaption
            bold: true
            symbolColor: Theme.dimText
            fill: Theme.quietButtonFill
            tip: qsTr("Remove")
            onClicked: row.removeAction()
        }
    }

    component RowButton: Rectangle {
        id: button
        property string symbol
        property color symbolColor
        property int symbolSize: Theme.fontSizeLabel
        property bool bold: false
        property color fill
        property string tip
        signal clicked()

        implicitWidth: 22
        implicitHeight: 22
        radius: 4
        color: fill

        Text {
            anchors.centerIn: parent
            font.family: Symbols.fontFamily
            font.pixelSize: button.symbolSize
            font.bold: button.bold
            text: Symbols.glyph(button.symbol)
            color: button.symbolColor
        }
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
