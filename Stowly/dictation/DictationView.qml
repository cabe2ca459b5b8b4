import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Stowly

// The Voice tab: title, model badge and options above the record card (record button, status, level or hint),
// then the dictation history. Everything shown follows the dictation controller; the only state of the view is
// the row under the pointer.
Rectangle {
    id: view

    required property DictationManager manager
    // Shows the "Copied" toast.
    required property PanelState panelState
    // The push-to-talk key's name.
    property string talkKeyLabel: "fn"
    readonly property DictationViewModel viewModel: vm

    color: Theme.voiceBackground

    function tintColor(tint) {
        switch (tint) {
        case DictationPresentation.Tint.Red:
            return Theme.recordingRed
        case DictationPresentation.Tint.Orange:
            return Theme.warningOrange
        case DictationPresentation.Tint.Green:
            return Theme.success
        }
        return Theme.voiceAccent
    }
    function removeAction(id) {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { vm.removeAction(id) })
    }
    function clearAction() {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { vm.clearHistory() })
    }

    DictationViewModel {
        id: vm
        manager: view.manager
        panelState: view.panelState
        talkKeyLabel: view.talkKeyLabel
    }

    AnimatedChanges {
        id: changes
        view: historyList
    }

    // The entry under the pointer.
    HoverTracker {
        id: hover
    }

    Component.onCompleted: vm.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 8
            spacing: 10

            ColumnLayout {
                spacing: 2
                Text {
                    text: qsTr("Voice")
                    font.pixelSize: Theme.fontSizeTitle
                    font.weight: Font.DemiBold
                    color: Theme.voicePrimaryText
                }
                Text {
                    objectName: "subtitle"
                    text: vm.subtitle
                    font.pixelSize: Theme.fontSizeSmall
                    color: Theme.voiceSecondaryText
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }

            Rectangle {
                objectName: "modelBadge"
                implicitWidth: badgeRow.implicitWidth + 16
                implicitHeight: badgeRow.implicitHeight + 10
                radius: height / 2
                color: Theme.voiceSurface

                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 5
                        height: 5
                        radius: 2.5
                        color: vm.isModelReady ? Theme.success : Theme.warningOrange
                    }
                    Text {
                        objectName: "modelBadgeText"
                        text: vm.modelBadgeText
                        font.pixelSize: Theme.fontSizeCaption
                        font.weight: Font.Medium
                        color: Theme.voiceSecondaryText
                    }
                }
            }

            Rectangle {
                objectName: "optionsButton"
                implicitWidth: 24
                implicitHeight: 24
                radius: 12
                color: Theme.voiceSurface

                Text {
                    anchors.centerIn: parent
                    font.family: Symbols.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                    font.weight: Font.Medium
                    text: Symbols.glyph("slider.horizontal.3")
                    color: Theme.voiceSecondaryText
                }
                MouseArea {
                    id: optionsArea
                    anchors.fill: parent
                    hoverEnabled: true
                    // Opens leftwards from the button, which sits at the panel's right edge.
                    onClicked: optionsMenu.popup(parent, parent.width - optionsMenu.width, parent.height + 2)
                }
                ToolTip.visible: optionsArea.containsMouse && !optionsMenu.visible
                ToolTip.delay: Theme.toolTipDelay
                ToolTip.text: qsTr("Voice options")

                Menu {
                    id: optionsMenu
                    objectName: "optionsMenu"
                    // Read as the menu's content is built, each time it opens.
                    property bool offersAccessibility: false
                    onAboutToShow: offersAccessibility = vm.menuOffersAccessibility()
                    // The tab asks for the dark look, its menu included.
                    palette.window: Theme.voiceMenuWindow
                    palette.windowText: Theme.voicePrimaryText
                    palette.text: Theme.voicePrimaryText
                    palette.base: Theme.voiceSurfaceRaised
                    palette.light: Theme.voiceMenuLight
                    palette.midlight: Theme.voiceMenuMidlight
                    palette.mid: Theme.voiceSecondaryText
                    palette.dark: Theme.voiceHairline
                    // As wide as its widest entry, so no entry is cut short.
                    width: {
                        let widest = 0
                        for (let i = 0; i < count; ++i) {
                            const entry = itemAt(i)
                            if (entry && entry.visible)
                                widest = Math.max(widest, entry.implicitWidth)
                        }
                        return widest + leftPadding + rightPadding
                    }

                    MenuItem {
                        objectName: "autoPasteEntry"
                        text: qsTr("Paste into the active app")
                        checkable: true
                        checked: view.manager.autoPaste
                        onToggled: view.manager.autoPaste = checked
                    }
                    MenuItem {
                        objectName: "restoreClipboardEntry"
                        text: qsTr("Restore clipboard after paste")
                        checkable: true
                        checked: view.manager.restoreClipboard
                        onToggled: view.manager.restoreClipboard = checked
                    }
                    MenuItem {
                        objectName: "smartVoiceEntry"
                        text: qsTr("Smart Voice")
                        checkable: true
                        checked: view.manager.smartVoiceEnabled
                        onToggled: view.manager.smartVoiceEnabled = checked
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "menuAccessibilityEntry"
                        text: qsTr("Enable Accessibility\u2026")
                        visible: optionsMenu.offersAccessibility
                        height: visible ? implicitHeight : 0
                        onTriggered: vm.requestAccessibility()
                    }
                }
            }
        }

        Rectangle {
            objectName: "recordCard"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 9
            implicitHeight: cardRow.implicitHeight + 22
            radius: 12
            color: Theme.voiceSurface
            border.width: 1
            border.color: Theme.voiceHairline

            RowLayout {
                id: cardRow
                anchors.fill: parent
                anchors.margins: 11
                spacing: 12

                Item {
                    objectName: "recordButton"
                    readonly property int face: vm.recordFace
                    // Takes no click while busy, but keeps its tooltip.
                    readonly property bool busy: vm.isBusy
                    implicitWidth: 54
                    implicitHeight: 54

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: vm.isRecording ? Theme.recordingFill : Theme.recordFill
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 1
                        border.color: vm.isRecording ? Theme.recordingRing : Theme.recordRing
                    }
                    Shape {
                        id: spinner
                        objectName: "recordSpinner"
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        visible: parent.face === DictationPresentation.RecordFace.Spinner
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
                        visible: parent.face === DictationPresentation.RecordFace.StopSquare
                    }
                    Text {
                        objectName: "recordWaveform"
                        anchors.centerIn: parent
                        font.family: Symbols.fontFamily
                        font.pixelSize: Theme.recordSymbolSize
                        font.weight: Font.DemiBold
                        text: Symbols.glyph("waveform")
                        color: Theme.voiceAccent
                        visible: parent.face === DictationPresentation.RecordFace.Waveform
                    }
                    MouseArea {
                        id: recordArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: if (!parent.busy) vm.toggleRecording()
                    }
                    ToolTip.visible: recordArea.containsMouse
                    ToolTip.delay: Theme.toolTipDelay
                    ToolTip.text: vm.recordTooltip
                }

                ColumnLayout {
                    objectName: "statusColumn"
                    Layout.fillWidth: true
                    spacing: 5

                    // A message that is longer than the line wraps: a failure is read whole, never cut off.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Rectangle {
                            objectName: "statusDot"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: Math.max(0, (statusLineMetrics.height - height) / 2)
                            implicitWidth: 6
                            implicitHeight: 6
                            radius: 3
                            color: view.tintColor(vm.statusTint)
                        }
                        Text {
                            id: statusText
                            objectName: "statusText"
                            Layout.fillWidth: true
                            text: vm.statusText
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontSizeBody
                            font.weight: Font.DemiBold
                            color: Theme.voicePrimaryText
                            wrapMode: Text.Wrap
                        }
                        FontMetrics {
                            id: statusLineMetrics
                            font: statusText.font
                        }
                    }

                    // The meter exists only while recording.
                    Loader {
                        objectName: "levelMeter"
                        active: vm.isRecording
                        visible: active
                        Layout.preferredHeight: 18
                        sourceComponent: DictationLevelMeter {
                            height: 18
                            level: vm.audioLevel
                        }
                    }

                    Row {
                        objectName: "holdToTalkHint"
                        visible: !vm.isRecording
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Hold")
                            font.pixelSize: Theme.fontSizeSmall
                            font.weight: Font.Medium
                            color: Theme.voiceSecondaryText
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: keyCap.implicitWidth + 18
                            implicitHeight: keyCap.implicitHeight + 8
                            radius: 6
                            color: Theme.keyCapFill
                            Text {
                                id: keyCap
                                objectName: "keyCap"
                                anchors.centerIn: parent
                                text: vm.talkKeyLabel
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontSizeLabel
                                font.bold: true
                                color: Theme.brightText
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("to talk")
                            font.pixelSize: Theme.fontSizeSmall
                            font.weight: Font.Medium
                            color: Theme.voiceSecondaryText
                        }
                    }

                    Text {
                        objectName: "accessibilityButton"
                        visible: vm.accessibilityElement === DictationPresentation.AccessibilityElement.EnableButton
                        text: qsTr("Enable Accessibility for global %1").arg(vm.talkKeyLabel)
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSizeCaption
                        font.weight: Font.Medium
                        color: Theme.voiceAccent
                        MouseArea {
                            anchors.fill: parent
                            onClicked: vm.requestAccessibility()
                        }
                    }
                    Text {
                        objectName: "hintText"
                        Layout.fillWidth: true
                        visible: vm.accessibilityElement === DictationPresentation.AccessibilityElement.Hint
                        text: vm.hintText
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSizeCaption
                        color: Theme.voiceTertiaryText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }
        }

        RowLayout {
            objectName: "historyHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 7
            Layout.bottomMargin: 7

            Text {
                text: qsTr("RECENT VOICE")
                font.pixelSize: Theme.fontSizeCaption
                font.weight: Font.DemiBold
                font.letterSpacing: 0.7
                color: Theme.voiceTertiaryText
            }
            Item {
                Layout.fillWidth: true
            }
            Rectangle {
                objectName: "historyCount"
                visible: vm.showsHistory
                implicitWidth: countText.implicitWidth + 12
                implicitHeight: countText.implicitHeight + 4
                radius: height / 2
                color: Theme.voiceSurface
                Text {
                    id: countText
                    anchors.centerIn: parent
                    text: vm.historyCount
                    font.pixelSize: Theme.fontSizeCaption
                    font.weight: Font.DemiBold
                    color: Theme.voiceSecondaryText
                }
            }
            Text {
                objectName: "clearButton"
                visible: vm.showsHistory
                text: qsTr("Clear")
                font.pixelSize: Theme.fontSizeCaption
                font.weight: Font.Medium
                color: Theme.voiceSecondaryText
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.clearAction()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.voiceHairline
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: historyList
                objectName: "historyList"
                anchors.fill: parent
                visible: vm.showsHistory
                clip: true
                spacing: 3
                leftMargin: 7
                rightMargin: 7
                topMargin: 5
                bottomMargin: 5
                boundsBehavior: Flickable.StopAtBounds
                model: view.manager.items
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }

                delegate: DictationHistoryRow {
                    required property var model
                    width: historyList.width - historyList.leftMargin - historyList.rightMargin
                    itemId: model.itemId
                    itemText: model.text
                    // A row on its way out (the remove animation) has no entry left to read.
                    ageText: model.timestamp ? DictationPresentation.relativeTime(model.timestamp, vm.drawnAt) : ""
                    duration: model.duration
                    isHovered: hover.hoveredId === itemId
                    onHoverChanged: hovered => hover.setHoveredId(hovered, itemId)
                    onCopyRequested: vm.copyAction(itemId)
                    onRemoveRequested: view.removeAction(itemId)
                }

                remove: Transition {
                    enabled: changes.duration > 0
                    NumberAnimation { properties: "opacity"; to: 0; duration: changes.duration; easing.type: Easing.Bezier; easing.bezierCurve: changes.curve }
                }
                removeDisplaced: Transition {
                    enabled: changes.duration > 0
                    NumberAnimation { properties: "y"; duration: changes.duration; easing.type: Easing.Bezier; easing.bezierCurve: changes.curve }
                }
            }

            Column {
                objectName: "emptyState"
                visible: !vm.showsHistory
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -8
                spacing: 8

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 44
                    height: 44
                    radius: 22
                    color: Theme.voiceEmptyPlate
                    Text {
                        anchors.centerIn: parent
                        font.family: Symbols.fontFamily
                        font.pixelSize: Theme.emptyListSymbolSize
                        font.weight: Font.Medium
                        text: Symbols.glyph("waveform")
                        color: Theme.voiceEmptySymbol
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Your words, ready to reuse")
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.Medium
                    color: Theme.voiceEmptyText
                }
                Text {
                    objectName: "emptyStateHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: vm.emptyStateHint
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSizeSmall
                    color: Theme.voiceTertiaryText
                }
            }
        }
    }
}
