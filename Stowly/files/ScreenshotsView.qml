import QtQuick
import Stowly
import QtQuick.Controls
import QtQuick.Layouts

// The Shots tab: the count of screenshots and "Clear" above a grid of tiles, newest first. The list belongs to the
// manager; the only state of the view is the tile under the pointer.
Item {
    id: view

    required property ScreenshotManager manager
    required property PanelState panelState
    required property FileActions fileActions

    anchors.fill: parent

    // The confirmation follows once the clipboard holds the picture (onCopied); a copy that cannot be made says
    // why under the header instead.
    function copyAction(id) {
        shots.copy(id)
    }
    function revealAction(url) {
        fileActions.revealInFileManager(url)
    }
    function removeAction(id) {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { view.manager.remove(id) })
    }
    function clearAction() {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { view.manager.clearAll() })
    }

    ScreenshotListModel {
        id: shots
        manager: view.manager
        onCopied: view.panelState.flashCopy()
        onOpenRequested: url => view.fileActions.openFileInWorkspace(url)
    }

    AnimatedChanges {
        id: changes
        view: grid
    }

    // The tile under the pointer.
    HoverTracker {
        id: hover
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 6

            Text {
                objectName: "countText"
                text: shots.countText
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeLabel
                color: Theme.dimText
            }
            Item {
                Layout.fillWidth: true
            }
            ClearButtonLabel {
                objectName: "clearButton"
                visible: shots.count > 0
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.clearAction()
                }
            }
        }

        Text {
            objectName: "copyFailure"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 4
            visible: view.manager.copyFailure !== ""
            text: view.manager.copyFailure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSizeLabel
            color: Theme.warningOrange
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "emptyState"
                visible: shots.count === 0
                anchors.centerIn: parent
                spacing: 8

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.family: Symbols.fontFamily
                    font.pixelSize: Theme.emptyStateSymbolSize
                    font.weight: Font.Thin
                    text: Symbols.glyph("camera.viewfinder")
                    color: Theme.emptyStateSymbol
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Screenshots appear here automatically")
                    font.pixelSize: Theme.fontSizeBody
                    color: Theme.faintText
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Print Screen to capture")
                    font.pixelSize: Theme.fontSizeLabel
                    color: Theme.faintestText
                }
            }

            GridView {
                id: grid
                objectName: "shotGrid"

                // As many columns as fit at 140 points or more, each at most 180, 8 points apart.
                readonly property real innerWidth: width - leftMargin - rightMargin
                readonly property int columns: Math.max(1, Math.floor((innerWidth + 8) / (140 + 8)))
                readonly property real tileWidth: Math.min(180, (innerWidth - 8 * (columns - 1)) / columns)

                anchors.fill: parent
                visible: shots.count > 0
                clip: true
                leftMargin: 8
                rightMargin: 8
                topMargin: 8
                bottomMargin: 8
                cellWidth: innerWidth / columns
                // A square picture under 6 points of inset, the info row and 8 points between rows.
                cellHeight: tileWidth + 12 + 4 + 12 + 8
                boundsBehavior: Flickable.StopAtBounds
                model: shots
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }

                delegate: Item {
                    id: slot
                    required property var model
                    width: grid.cellWidth
                    height: grid.cellHeight

                    ScreenshotCell {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: grid.tileWidth
                        height: grid.cellHeight - 8
                        itemId: slot.model.itemId
                        url: slot.model.url
                        thumbnail: slot.model.thumbnail
                        thumbnails: view.manager.thumbnails
                        ageText: slot.model.ageText
                        sizeText: slot.model.sizeText
                        isHovered: hover.hoveredId === itemId
                        onHoverChanged: hovered => hover.setHoveredId(hovered, itemId)
                        onClicked: shots.tileClicked(itemId)
                        onDoubleClicked: shots.tileDoubleClicked(itemId)
                        onCopyRequested: view.copyAction(itemId)
                        onRevealRequested: view.revealAction(url)
                        onRemoveRequested: view.removeAction(itemId)
                        onDragRequested: view.fileActions.dragFile(this, url, picture)
                    }
                }

                // New screenshots come in on top with their own short ease-out.
                add: Transition {
                    NumberAnimation { properties: "opacity"; from: 0; to: 1; duration: Theme.screenshotArrivalDuration; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeOut }
                }
                addDisplaced: Transition {
                    NumberAnimation { properties: "x,y"; duration: Theme.screenshotArrivalDuration; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeOut }
                }
                remove: changes.fadeOut
                removeDisplaced: changes.slide
            }
        }
    }
}
