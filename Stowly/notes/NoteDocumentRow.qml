import QtQuick
import QtQuick.Layouts
import Stowly

// One note of the Note tab's list: title, preview and the time of the last change, on a highlight when selected.
// The whole rectangle takes the click.
Item {
    id: row
    required property string title
    required property string preview
    required property string timeText
    required property bool isSelected
    signal clicked()

    implicitHeight: column.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.isSelected ? Theme.selectedRowFill : "transparent"
    }

    ColumnLayout {
        id: column
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
        }
        spacing: 4

        Text {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: row.title
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, row.isSelected ? 0.94 : 0.68)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "rowPreview"
            Layout.fillWidth: true
            text: row.preview
            font.pixelSize: 8
            color: Qt.rgba(1, 1, 1, row.isSelected ? 0.46 : 0.28)
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
        Text {
            objectName: "rowTime"
            text: row.timeText
            font.pixelSize: 7
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
