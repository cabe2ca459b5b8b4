import QtQuick
import Stowly

// One button of the tab bar: symbol and title, bright and underlaid while its tab is selected.
Item {
    id: button
    property string title
    property string icon
    property bool isActive: false
    // Whether a change of `isActive` is animated.
    property bool animated: false
    signal clicked

    readonly property color foreground: isActive ? Theme.activeTab : Theme.inactiveTab

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: button.isActive ? Theme.activeTabFill : "transparent"
        Behavior on color {
            enabled: button.animated
            ColorAnimation {
                duration: Theme.tabChangeDuration
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeInOut
            }
        }
    }

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Symbols.glyph(button.icon)
            font.family: Symbols.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            font.weight: Font.Medium
            color: button.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font.pixelSize: Theme.fontSizeBody
            font.weight: button.isActive ? Font.DemiBold : Font.Normal
            color: button.foreground
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
