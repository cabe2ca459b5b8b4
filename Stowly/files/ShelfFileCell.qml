import QtQuick
import Stowly

// One tile of the Shelf grid: the file's icon, name and size; lighter under the pointer, with a small remove
// button in the icon's corner while hovered when the owner offers removing. A double click opens the file, a drag
// carries it out. The tile keeps no state: what it shows and does comes from its properties and signals.
Item {
    id: cell

    property string fileId
    property string name
    property var icon
    property string sizeText
    property bool isHovered: false
    // False for Downloads entries: no remove button is ever shown then.
    property bool canRemove: false

    signal hoverChanged(bool hovered)
    signal removeRequested()
    signal openRequested()
    signal dragRequested()

    implicitWidth: column.implicitWidth + 12
    implicitHeight: column.implicitHeight + 12

    Rectangle {
        objectName: "tileBackground"
        anchors.fill: parent
        radius: 8
        color: cell.isHovered ? Theme.tileHoverFill : Theme.tileFill
    }

    // Passive, so the pointer resting on the remove button still counts as over the tile.
    HoverHandler {
        onHoveredChanged: cell.hoverChanged(hovered)
    }

    // The whole tile takes double clicks and drags, its transparent parts included; a single click does nothing.
    MouseArea {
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
        onDoubleClicked: cell.openRequested()
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 4

        Item {
            objectName: "iconArea"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40

            RoundedImage {
                objectName: "fileIcon"
                anchors.fill: parent
                image: cell.icon
                radius: 0
            }

            // Overhangs the icon's top-right corner by 4 points each way.
            Item {
                objectName: "removeButton"
                visible: cell.isHovered && cell.canRemove
                width: mark.implicitWidth
                height: mark.implicitHeight
                x: parent.width - width + 4
                y: -4

                Rectangle {
                    anchors.centerIn: parent
                    width: mark.font.pixelSize
                    height: width
                    radius: width / 2
                    color: Theme.removeMarkPlate
                }
                Text {
                    id: mark
                    anchors.centerIn: parent
                    font.family: Symbols.fontFamily
                    font.pixelSize: Theme.fontSizeEmphasis
                    text: Symbols.glyph("xmark.circle.fill")
                    color: Theme.buttonSymbol
                }
                // Above the tile's own mouse area, so a click here removes and does nothing else.
                MouseArea {
                    anchors.fill: parent
                    onClicked: cell.removeRequested()
                }
            }
        }

        Text {
            objectName: "nameText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            text: cell.name
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSizeSmall
            color: Theme.fileNameText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Text {
            objectName: "sizeText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: cell.sizeText
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSizeCaption
            color: Theme.metaText
        }
    }
}
