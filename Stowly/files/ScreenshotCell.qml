import QtQuick
import Stowly
import QtQuick.Controls

// One tile of the Shots grid: the thumbnail, its age and size, and while hovered the copy, show and remove
// buttons. A click copies, a double click opens, a drag carries the file out. The tile keeps no state: what it
// shows and does comes from its properties and signals.
Item {
    id: cell

    property string itemId
    property url url
    // What the thumbnail is made of (the item's `thumbnail`), and where it is read.
    property var thumbnail
    property ScreenshotThumbnails thumbnails
    // The picture shown, once read: the drag shows it.
    readonly property var picture: shotPicture.image
    property string ageText
    property string sizeText
    property bool isHovered: false

    signal hoverChanged(bool hovered)
    signal clicked()
    signal doubleClicked()
    signal copyRequested()
    signal revealRequested()
    signal removeRequested()
    signal dragRequested()

    implicitHeight: column.implicitHeight + 12

    Rectangle {
        objectName: "tileBackground"
        anchors.fill: parent
        radius: 8
        color: cell.isHovered ? Theme.tileHoverFill : Theme.tileFill
    }

    // Passive, so the pointer resting on a hover button still counts as over the tile.
    HoverHandler {
        onHoveredChanged: cell.hoverChanged(hovered)
    }

    // The whole tile takes clicks and drags, its transparent parts included.
    MouseArea {
        id: area
        objectName: "tileArea"
        anchors.fill: parent
        property point pressedAt
        property bool dragging: false

        onPressed: mouse => {
            pressedAt = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: mouse => {
            if (!pressed || dragging)
                return
            const distance = Math.max(Math.abs(mouse.x - pressedAt.x), Math.abs(mouse.y - pressedAt.y))
            if (distance >= Qt.styleHints.startDragDistance) {
                dragging = true
                cell.dragRequested()
            }
        }
        onClicked: if (!dragging) cell.clicked()
        onDoubleClicked: cell.doubleClicked()
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4

        Item {
            width: column.width
            height: width

            ScreenshotThumbnail {
                id: shotPicture
                objectName: "thumbnail"
                anchors.fill: parent
                thumbnails: cell.thumbnails
                source: cell.url
                stamp: cell.thumbnail
                radius: 6
            }

            Row {
                objectName: "hoverButtons"
                visible: cell.isHovered
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 4
                spacing: 4

                HoverButton {
                    objectName: "copyButton"
                    symbol: "doc.on.doc"
                    symbolColor: Theme.primaryText
                    tip: qsTr("Copy to clipboard")
                    onClicked: cell.copyRequested()
                }
                HoverButton {
                    objectName: "revealButton"
                    symbol: "folder"
                    symbolColor: Theme.primaryText
                    tip: qsTr("Show in file manager")
                    onClicked: cell.revealRequested()
                }
                HoverButton {
                    objectName: "removeButton"
                    symbol: "xmark"
                    symbolSize: Theme.fontSizeCaption
                    bold: true
                    symbolColor: Theme.buttonSymbol
                    tip: qsTr("Remove")
                    onClicked: cell.removeRequested()
                }
            }
        }

        Item {
            width: column.width
            height: Math.max(age.implicitHeight, size.implicitHeight)

            Text {
                id: age
                objectName: "ageText"
                anchors.left: parent.left
                text: cell.ageText
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeSmall
                color: Theme.metaText
            }
            Text {
                id: size
                objectName: "sizeText"
                anchors.right: parent.right
                visible: text !== ""
                text: cell.sizeText
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeSmall
                color: Theme.faintestText
            }
        }
    }

    component HoverButton: Rectangle {
        id: button
        property string symbol
        property color symbolColor
        property int symbolSize: Theme.fontSizeSmall
        property bool bold: false
        property string tip
        signal clicked()

        implicitWidth: 20
        implicitHeight: 20
        radius: 4
        color: Theme.toastPlate

        Text {
            anchors.centerIn: parent
            font.family: Symbols.fontFamily
            font.pixelSize: button.symbolSize
            font.bold: button.bold
            text: Symbols.glyph(button.symbol)
            color: button.symbolColor
        }
        // Above the tile's own mouse area, so a click here runs this button's action alone.
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
        ToolTip.visible: buttonArea.containsMouse
        ToolTip.delay: Theme.toolTipDelay
        ToolTip.text: tip
    }
}
