import QtQuick
import QtQuick.Controls
import Stowly

// A borderless button drawn as one symbol on an optional rounded fill, with a help tag.
Item {
    id: button
    property string symbol
    property int symbolSize: Theme.fontSizeLabel
    property int symbolWeight: Font.Medium
    property color symbolColor: Theme.noteSymbol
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
    ToolTip.delay: Theme.toolTipDelay
    ToolTip.text: button.tooltip
}
