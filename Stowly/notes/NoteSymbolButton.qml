import QtQuick
import QtQuick.Controls
import Stowly

// A borderless button drawn as one symbol on an optional rounded fill, with a help tag.
Item {
    id: button
    property string symbol
    property int symbolSize: 10
    property int symbolWeight: Font.Medium
    property color symbolColor: Qt.rgba(1, 1, 1, 0.56)
    property color fill: "transparent"
    property real radius: 0
    property string tooltip
    signal clicked()

    implicitWidth: 24
    implicitHeight: 24

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.fill
    }
    Text {
        anchors.centerIn: parent
        font.family: Symbols.fontFamily
        font.pixelSize: button.symbolSize
        font.weight: button.symbolWeight
        text: Symbols.glyph(button.symbol)
        color: button.symbolColor
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTip.visible: button.tooltip !== "" && area.containsMouse
    ToolTip.delay: 600
    ToolTip.text: button.tooltip
}
