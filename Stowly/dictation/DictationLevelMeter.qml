import QtQuick
import Stowly

// The microphone level while a dictation records: 18 thin bars of a fixed height pattern that grow with the level
// and turn red from the left as it rises.
Row {
    id: meter
    // 0 to 1.
    property real level: 0

    spacing: 2

    Repeater {
        model: 18

        Rectangle {
            required property int index
            objectName: "meterBar" + index
            readonly property bool lit: DictationPresentation.barLit(index, meter.level)

            anchors.verticalCenter: parent.verticalCenter
            width: 2
            radius: 1
            height: DictationPresentation.barHeight(index, meter.level)
            color: lit ? Theme.meterLit : Theme.meterUnlit

            Behavior on height {
                NumberAnimation {
                    duration: Theme.meterLevelDuration
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Theme.easeOut
                }
            }
            Behavior on color {
                ColorAnimation {
                    duration: Theme.meterLevelDuration
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Theme.easeOut
                }
            }
        }
    }
}
