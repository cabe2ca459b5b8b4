import QtQuick
import Stowly

// The row on the pill: the tray at the left end; at the right end the clipboard history's count, the shelf's
// count and an orange dot while screenshots wait unseen. Each count shows only when it is not zero.
Item {
    id: row
    required property NotchPillContentModel model

    opacity: model.contentOpacity

    component Count: Row {
        id: count
        required property string symbol
        required property int value
        spacing: 2
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Symbols.glyph(count.symbol)
            font.family: Symbols.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            color: Theme.notchCount
        }
        Text {
            objectName: "countText"
            anchors.verticalCenter: parent.verticalCenter
            text: count.value
            textFormat: Text.PlainText
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.fontSizeLabel
            font.bold: true
            color: Theme.notchCount
        }
    }

    Text {
        objectName: "traySymbol"
        anchors.left: parent.left
        anchors.leftMargin: row.model.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -row.model.lift
        text: Symbols.glyph("tray")
        font.family: Symbols.fontFamily
        font.pixelSize: Theme.fontSizeBody
        font.weight: Font.Medium
        color: Theme.notchTray
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: row.model.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -row.model.lift
        spacing: 6

        Count {
            objectName: "clipboardCount"
            visible: row.model.clipboardCount > 0
            symbol: "doc.on.clipboard"
            value: row.model.clipboardCount
        }
        Count {
            objectName: "shelfCount"
            visible: row.model.shelfCount > 0
            symbol: "tray.full"
            value: row.model.shelfCount
        }
        Rectangle {
            objectName: "unseenDot"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.model.showsUnseenDot
            width: 6
            height: 6
            radius: 3
            color: Theme.warningOrange
        }
    }
}
