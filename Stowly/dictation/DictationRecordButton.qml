import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Stowly

// The round record button: a waveform to start, a square to stop, a spinner while the dictation is processed (it
// takes no click then, but keeps its tooltip).
Item {
    id: button

    required property DictationViewModel viewModel

    objectName: "recordButton"
    readonly property int face: button.viewModel.recordFace
    // Takes no click while busy, but keeps its tooltip.
    readonly property bool busy: button.viewModel.isBusy
    implicitWidth: 54
    implicitHeight: 54

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.viewModel.isRecording ? Theme.recordingFill : Theme.recordFill
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: button.viewModel.isRecording ? Theme.recordingRing : Theme.recordRing
    }
    Shape {
        id: spinner
        objectName: "recordSpinner"
        anchors.centerIn: parent
        width: 16
        height: 16
        visible: button.face === DictationPresentation.RecordFace.Spinner
        ShapePath {
            strokeColor: Theme.voiceAccent
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: 8
                centerY: 8
                radiusX: 7
                radiusY: 7
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: Theme.spinnerTurnDuration
            loops: Animation.Infinite
        }
    }
    Rectangle {
        objectName: "stopSquare"
        anchors.centerIn: parent
        width: 16
        height: 16
        radius: 4
        color: Theme.recordingRed
        visible: button.face === DictationPresentation.RecordFace.StopSquare
    }
    Text {
        objectName: "recordWaveform"
        anchors.centerIn: parent
        font.family: Symbols.fontFamily
        font.pixelSize: Theme.recordSymbolSize
        font.weight: Font.DemiBold
        text: Symbols.glyph("waveform")
        color: Theme.voiceAccent
        visible: button.face === DictationPresentation.RecordFace.Waveform
    }
    MouseArea {
        id: recordArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (!button.busy) button.viewModel.toggleRecording()
    }
    ToolTip.visible: recordArea.containsMouse
    ToolTip.delay: Theme.toolTipDelay
    ToolTip.text: button.viewModel.recordTooltip
}
