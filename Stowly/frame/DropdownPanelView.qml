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
}
