import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Stowly

// The dictation history: its header (count and "Clear"), the list of entries, newest first, or the empty state.
ColumnLayout {
    id: history

    required property DictationManager manager
    required property DictationViewModel viewModel

    spacing: 0

    function removeAction(id) {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { history.viewModel.removeAction(id) })
    }
    function clearAction() {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { history.viewModel.clearHistory() })
    }

    AnimatedChanges {
        id: changes
        view: historyList
    }

    // The entry under the pointer.
    HoverTracker {
        id: hover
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
            visible: history.viewModel.showsHistory
            implicitWidth: countText.implicitWidth + 12
            implicitHeight: countText.implicitHeight + 4
            radius: height / 2
            color: Theme.voiceSurface
            Text {
                id: countText
                anchors.centerIn: parent
                text: history.viewModel.historyCount
                font.pixelSize: Theme.fontSizeCaption
                font.weight: Font.DemiBold
                color: Theme.voiceSecondaryText
            }
        }
        Text {
            objectName: "clearButton"
            visible: history.viewModel.showsHistory
            text: qsTr("Clear")
            font.pixelSize: Theme.fontSizeCaption
            font.weight: Font.Medium
            color: Theme.voiceSecondaryText
            MouseArea {
                anchors.fill: parent
                onClicked: history.clearAction()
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
            visible: history.viewModel.showsHistory
            clip: true
            spacing: 3
            leftMargin: 7
            rightMargin: 7
            topMargin: 5
            bottomMargin: 5
            boundsBehavior: Flickable.StopAtBounds
            model: history.manager.items
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            delegate: DictationHistoryRow {
                required property var model
                width: historyList.width - historyList.leftMargin - historyList.rightMargin
                itemId: model.itemId
                itemText: model.text
                // A row on its way out (the remove animation) has no entry left to read.
                ageText: model.timestamp ? DictationPresentation.relativeTime(model.timestamp, history.viewModel.drawnAt) : ""
                duration: model.duration
                isHovered: hover.hoveredId === itemId
                onHoverChanged: hovered => hover.setHoveredId(hovered, itemId)
                onCopyRequested: history.viewModel.copyAction(itemId)
                onRemoveRequested: history.removeAction(itemId)
            }

            remove: changes.fadeOut
            removeDisplaced: changes.slide
        }

        Column {
            objectName: "emptyState"
            visible: !history.viewModel.showsHistory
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
                text: history.viewModel.emptyStateHint
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeSmall
                color: Theme.voiceTertiaryText
            }
        }
    }
}
