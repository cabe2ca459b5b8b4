import QtQuick
import Stowly
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes

// The Shelf tab: a picker between the shelf of dropped files and the Downloads folder above a grid of file tiles.
// The lists belong to their managers; the view-model decides what the header and the empty state show and holds
// the list shown, which starts afresh with every view, as does the tile under the pointer.
Item {
    id: view

    required property FileShelfManager shelf
    required property LazyObject downloads
    required property FileActions fileActions
    required property NotificationCenter notificationCenter

    readonly property FileShelfViewModel viewModel: model

    anchors.fill: parent

    function removeAction(id) {
        changes.performWithAnimation(Theme.easeOut, Theme.removeSeconds, function() { model.remove(id) })
    }

    FileShelfViewModel {
        id: model
        shelf: view.shelf
        downloads: view.downloads
        fileActions: view.fileActions
        notificationCenter: view.notificationCenter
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
            spacing: 8

            Rectangle {
                objectName: "sourcePicker"
                implicitWidth: segments.implicitWidth + 4
                implicitHeight: segments.implicitHeight + 4
                radius: 8
                color: Theme.pickerFill

                Row {
                    id: segments
                    anchors.centerIn: parent
                    spacing: 2

                    Repeater {
                        model: view.viewModel.sources

                        SourceSegment {
                            required property var modelData
                            objectName: "segment" + modelData.title
                            title: modelData.title
                            selected: view.viewModel.source === modelData.source
                            onClicked: view.viewModel.selectSource(modelData.source)
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            HeaderButtonLabel {
                objectName: "clearAllButton"
                visible: view.viewModel.showsClearAll
                title: qsTr("Clear All")
                MouseArea {
                    anchors.fill: parent
                    onClicked: view.viewModel.clearAll()
                }
            }

            Text {
                objectName: "openDownloadsButton"
                visible: view.viewModel.showsOpenDownloads
                font.family: Symbols.fontFamily
                font.pixelSize: Theme.fontSizeLabel
                font.weight: Font.Medium
                text: Symbols.glyph("arrow.up.forward.app")
                color: Theme.dimText
                MouseArea {
                    id: openDownloadsArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: view.viewModel.openDownloadsFolder()
                }
                ToolTip.visible: openDownloadsArea.containsMouse
                ToolTip.delay: Theme.toolTipDelay
                ToolTip.text: qsTr("Open Downloads")
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                objectName: "emptyState"
                anchors.fill: parent
                visible: view.viewModel.isEmpty

                DashedOutline {
                    anchors.fill: parent
                    anchors.margins: 12
                }

                Column {
                    anchors.centerIn: parent
                    spacing: 10

                    Text {
                        objectName: "emptySymbol"
                        anchors.horizontalCenter: parent.horizontalCenter
                        font.family: Symbols.fontFamily
                        font.pixelSize: Theme.shelfEmptySymbolSize
                        font.weight: Font.Thin
                        text: Symbols.glyph(view.viewModel.emptySymbol)
                        color: Theme.emptyStateSymbol
                    }
                    Text {
                        objectName: "emptyTitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: view.viewModel.emptyTitle
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSizeEmphasis
                        font.weight: Font.Medium
                        color: Theme.faintText
                    }
                    Text {
                        objectName: "emptyLine"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: view.viewModel.emptyLine
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontSizeLabel
                        color: Theme.faintestText
                    }
                }
            }

            GridView {
                id: grid
                objectName: "fileGrid"

                // As many columns as fit at 72 points or more, each at most 90, 8 points apart, in 12 points of
                // padding. A cell holds its column and the gap after it, so the right margin leaves that gap out.
                readonly property real innerWidth: width - 24
                readonly property int columns: Math.max(1, Math.floor((innerWidth + 8) / (72 + 8)))
                readonly property int columnWidth: Math.min(90, Math.floor((innerWidth - 8 * (columns - 1)) / columns))

                anchors.fill: parent
                visible: !view.viewModel.isEmpty
                clip: true
                leftMargin: 12
                rightMargin: 4
                topMargin: 12
                bottomMargin: 4
                cellWidth: columnWidth + 8
                // The tallest tile (a name of two lines) and the 8 points between rows.
                cellHeight: 12 + 40 + 4 + 2 * Math.ceil(nameMetrics.height) + 4 + Math.ceil(sizeMetrics.height) + 8
                boundsBehavior: Flickable.StopAtBounds
                model: view.viewModel.files
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                    visible: grid.contentHeight > grid.height
                }

                FontMetrics {
                    id: nameMetrics
                    font.pixelSize: Theme.fontSizeSmall
                }
                FontMetrics {
                    id: sizeMetrics
                    font.pixelSize: Theme.fontSizeCaption
                }

                delegate: Item {
                    id: slot
                    required property var model
                    width: grid.cellWidth
                    height: grid.cellHeight

                    ShelfFileCell {
                        x: (grid.columnWidth - width) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: -4
                        fileId: slot.model.fileId
                        name: slot.model.name
                        icon: slot.model.icon
                        sizeText: slot.model.sizeText
                        isHovered: hover.hoveredId === fileId
                        canRemove: view.viewModel.canRemove
                        onHoverChanged: hovered => hover.setHoveredId(hovered, fileId)
                        onRemoveRequested: view.removeAction(fileId)
                        onOpenRequested: view.viewModel.open(fileId)
                        onDragRequested: view.viewModel.dragOut(fileId)
                    }
                }

                remove: changes.fadeOut
                removeDisplaced: changes.slide
            }
        }
    }

    // One segment of the picker: the source's name, brighter and underlaid while it is the one shown.
    component SourceSegment: Rectangle {
        id: segment
        property string title
        property bool selected: false
        signal clicked()

        implicitWidth: label.implicitWidth + 18
        implicitHeight: label.implicitHeight + 10
        radius: 6
        color: selected ? Theme.activeTabFill : "transparent"
        Behavior on color {
            enabled: view.viewModel.animateSourceChange
            ColorAnimation { duration: Theme.sourceChangeDuration; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeInOut }
        }

        Text {
            id: label
            anchors.centerIn: parent
            text: segment.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSizeLabel
            font.weight: segment.selected ? Font.DemiBold : Font.Medium
            color: segment.selected ? Theme.selectedSegmentText : Theme.segmentText
            Behavior on color {
                enabled: view.viewModel.animateSourceChange
                ColorAnimation { duration: Theme.sourceChangeDuration; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeInOut }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: segment.clicked()
        }
    }

    // The empty state's frame: a rounded rectangle of dashes, stroked inside its edge.
    component DashedOutline: Shape {
        id: outline
        readonly property real lineWidth: 1.5
        readonly property real inset: lineWidth / 2
        readonly property real r: 10 - inset
        readonly property real farX: width - inset
        readonly property real farY: height - inset

        ShapePath {
            strokeColor: Theme.emptyOutline
            strokeWidth: outline.lineWidth
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            // In units of the line width: 6 points drawn, 4 left out.
            dashPattern: [6 / outline.lineWidth, 4 / outline.lineWidth]
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            startX: outline.inset + outline.r
            startY: outline.inset
            PathLine { x: outline.farX - outline.r; y: outline.inset }
            PathArc { x: outline.farX; y: outline.inset + outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.farX; y: outline.farY - outline.r }
            PathArc { x: outline.farX - outline.r; y: outline.farY; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.inset + outline.r; y: outline.farY }
            PathArc { x: outline.inset; y: outline.farY - outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.inset; y: outline.inset + outline.r }
            PathArc { x: outline.inset + outline.r; y: outline.inset; radiusX: outline.r; radiusY: outline.r }
        }
    }
}
