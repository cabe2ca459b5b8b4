import QtQuick
import Stowly

// The notch window's content: the black pill with its row of counts on top, inside the drop-taking host.
DragCatcherView {
    id: host
    required property NotchPillContentModel pill

    NotchPillView {
        objectName: "pillView"
        anchors.fill: parent
        hoverProgress: host.pill.hoverProgress
    }

    NotchPillContent {
        objectName: "pillContent"
        anchors.fill: parent
        model: host.pill
    }
}
