import QtQuick
import Stowly

// The "Copied" confirmation: appears at once, leaves shrinking and fading.
Item {
    id: toast
    property bool shown: false

    implicitWidth: box.width
    implicitHeight: box.height
    visible: opacity > 0
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.8

    onShownChanged: {
        if (shown) {
            leave.stop()
            opacity = 1
            scale = 1
        } else {
            leave.restart()
        }
    }

    ParallelAnimation {
        id: leave
        NumberAnimation {
            target: toast
            property: "opacity"
            to: 0
            duration: Theme.toastLeaveDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }
        NumberAnimation {
            target: toast
            property: "scale"
            to: 0.8
            duration: Theme.toastLeaveDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }
    }

    Rectangle {
        id: box
        width: column.implicitWidth + 40
        height: column.implicitHeight + 40
        radius: 16
        color: Theme.toastPlate

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 6

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Symbols.glyph("checkmark.circle.fill")
                font.family: Symbols.fontFamily
                font.pixelSize: Theme.toastSymbolSize
                color: Theme.success
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Copied"
                font.pixelSize: Theme.fontSizeEmphasis
                font.weight: Font.DemiBold
                color: Theme.brightText
            }
        }
    }
}
