import QtQuick
import Stowly
import QtQuick.Controls
import QtQuick.Layouts

// The Clip tab: a search box and "Clear" above the clipboard history, pinned entries first. The history and the
// search text belong to the manager; the only state of the view is the row under the pointer.
Item {
    id: view

    required property ClipboardManager manager
    // Shows the "Copied" toast.
    required property PanelState panelState

    anchors.fill: parent

    function copyAction(id) {
        if (manager.copyToPasteboard(id))
            panelState.flashCopy()
    }
    function pinAction(id) {
        changes.performWithAnimation(Theme.easeInOut, Theme.pinSeconds, function() { view.manager.togglePin(id) })
    }
    function removeAction(id) {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { view.manager.remove(id) })
    }
    function clearSearch() {
        manager.searchQuery = ""
    }
    function clearAction() {
        manager.clearAll()
    }

    // The entry under the pointer.
    HoverTracker {
        id: hover
        onHoveredIdChanged: listModel.refreshAges()
    }

    ClipboardListModel {
        id: listModel
        manager: view.manager
    }

    AnimatedChanges {
        id: changes
        view: list
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 8

            Rectangle {
                id: searchBox
                Layout.fillWidth: true
                implicitHeight: searchRow.implicitHeight + 10
                radius: 6
                color: Theme.hoverFill

                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.topMargin: 5
                    anchors.bottomMargin: 5
                    spacing: 6

                    Text {
                        font.family: Symbols.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        text: Symbols.glyph("magnifyingglass")
                        color: Theme.searchSymbol
                    }
                    TextInput {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        clip: true
                        text: view.manager ? view.manager.searchQuery : ""
                        onTextEdited: view.manager.searchQuery = text
                        font.pixelSize: Theme.fontSizeBody
                        color: Theme.primaryText
                        selectionColor: Theme.textSelection
                        selectByMouse: true

                        Text {
                            anchors.fill: parent
                            visible: searchField.text === ""
                            text: qsTr("Search clips")
                            font: searchField.font
                            color: Theme.faintText
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    Text {
                        objectName: "clearSearchButton"
                        visible: searchField.text !== ""
                        font.family: Symbols.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        text: Symbols.glyph("xmark.circle.fill")
                        color: Theme.faintText

                        MouseArea {
                            id: clearSearchArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: view.clearSearch()
                        }
                        ToolTip.visible: clearSearchArea.containsMouse
                        ToolTip.delay: Theme.toolTipDelay
                        ToolTip.text: qsTr("Clear search")
                    }
                }
            }

            ClearButtonLabel {
                objectName: "clearButton"
                visible: view.manager !== null && view.manager.itemCount > 0
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.clearAction()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "emptyHistory"
                visible: view.manager === null || view.manager.itemCount === 0
                symbol: "clipboard"
                symbolSize: Theme.emptyStateSymbolSize
                message: qsTr("Copy something to get started")
            }
            EmptyState {
                objectName: "noMatches"
                visible: view.manager !== null && view.manager.itemCount > 0 && listModel.count === 0
                symbol: "magnifyingglass"
                symbolSize: Theme.noMatchesSymbolSize
                message: qsTr("No matching clips")
            }

            ListView {
                id: list
                objectName: "clipList"
                anchors.fill: parent
                visible: listModel.count > 0
                clip: true
                spacing: 1
                topMargin: 4
                bottomMargin: 4
                leftMargin: 4
                rightMargin: 4
                boundsBehavior: Flickable.StopAtBounds
                model: listModel
                ScrollBar.vertical: ScrollBar {}

                delegate: ClipboardRow {
                    // The row's own properties are set from the roles, never redeclared: a redeclared property
                    // would hide the one the row's body reads.
                    required property var model

                    width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                    itemId: model.itemId
                    isImage: model.isImage
                    preview: model.preview
                    sourceApp: model.sourceApp
                    ageText: model.ageText
                    symbol: model.symbol
                    thumbnail: model.thumbnail
                    isPinned: model.isPinned
                    isHovered: hover.hoveredId === itemId
                    copyAction: function() { view.copyAction(itemId) }
                    pinAction: function() { view.pinAction(itemId) }
                    removeAction: function() { view.removeAction(itemId) }
                    onHoverChanged: (hovered) => hover.setHoveredId(hovered, itemId)
                }

                move: changes.slide
                moveDisplaced: changes.slide
                remove: changes.fadeOut
                removeDisplaced: changes.slide
            }
        }
    }

    component EmptyState: Column {
        property string symbol
        property int symbolSize
        property string message

        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            font.family: Symbols.fontFamily
            font.pixelSize: parent.symbolSize
            text: Symbols.glyph(parent.symbol)
            color: Theme.emptyStateSymbol
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.message
            font.pixelSize: Theme.fontSizeBody
            color: Theme.faintText
        }
    }
}
