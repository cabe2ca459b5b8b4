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
            font.pixelSize: Theme.fontSizeLabel
            font.weight: Font.DemiBold
            color: row.isSelected ? Theme.selectedNoteRowTitle : Theme.noteRowTitle
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "rowPreview"
            Layout.fillWidth: true
            text: row.preview
            font.pixelSize: Theme.fontSizeCaption
            color: row.isSelected ? Theme.selectedNoteRowPreview : Theme.noteRowPreview
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
        Text {
            objectName: "rowTime"
            text: row.timeText
            font.pixelSize: Theme.fontSizeTiny
            color: Theme.metaText
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
