import QtQuick
import Stowly

// The panel window's content: the tab container inside the drop-taking host. The panel folds it with the
// window shape and fades it with this opacity.
DropHostingView {
    id: host
    required property QtObject panel
    required property PanelContentModel container

    opacity: panel.contentOpacity

    PanelContentView {
        anchors.fill: parent
        container: host.container
    }

    // The window has no frame, so its sides and bottom are grips of their own.
    component ResizeGrip: MouseArea {
        required property int edges
        property point pressedAt
        onPressed: mouse => {
            pressedAt = mapToGlobal(mouse.x, mouse.y)
            host.panel.beginResize()
        }
        onPositionChanged: mouse => {
            const now = mapToGlobal(mouse.x, mouse.y)
            host.panel.resizeBy(edges, Qt.point(Math.round(now.x - pressedAt.x), Math.round(now.y - pressedAt.y)))
        }
    }

    ResizeGrip {
        edges: Qt.LeftEdge
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 5
        cursorShape: Qt.SizeHorCursor
    }
    ResizeGrip {
        edges: Qt.RightEdge
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: 5
        cursorShape: Qt.SizeHorCursor
    }
    ResizeGrip {
        edges: Qt.BottomEdge
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 5
        cursorShape: Qt.SizeVerCursor
    }
    ResizeGrip {
        edges: Qt.LeftEdge | Qt.BottomEdge
        anchors { left: parent.left; bottom: parent.bottom }
        width: 12
        height: 12
        cursorShape: Qt.SizeBDiagCursor
    }
    ResizeGrip {
        edges: Qt.RightEdge | Qt.BottomEdge
        anchors { right: parent.right; bottom: parent.bottom }
        width: 12
        height: 12
        cursorShape: Qt.SizeFDiagCursor
    }
}
