import QtQuick
import Stowly
import QtQuick.Layouts

// The tab bar, the selected tab's view under it and the "Copied" toast over both.
Item {
    id: root
    required property PanelContentModel container

    Rectangle {
        anchors.fill: parent
        color: Theme.panelBackground
        radius: PanelMetrics.earSize
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "tabBar"
            Layout.fillWidth: true
            implicitHeight: bar.implicitHeight + 8 + 4
            color: Theme.panelBackground

            RowLayout {
                id: bar
                anchors {
                    left: parent.left
                    right: parent.right
                    top: parent.top
                    leftMargin: 8
                    rightMargin: 8
                    topMargin: 8
                }
                spacing: 0

                Repeater {
                    model: root.container.tabs

                    TabButton {
                        required property var modelData
                        objectName: "tabButton" + modelData.title
                        // Equal preferred widths make the buttons share the bar evenly.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        title: modelData.title
                        icon: modelData.icon
                        isActive: modelData.tab === root.container.activeTab
                        animated: root.container.animateTabChange
                        onClicked: root.container.selectTab(modelData.tab)
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.faintText
            opacity: 0.3
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // The view is made anew whenever its tab is selected, so its own state starts afresh.
            Loader {
                id: tabView
                objectName: "tabView"
                anchors.fill: parent
                // The view is made with the managers it shows as its required properties.
                function load() {
                    setSource(root.container.activeViewSource, root.container.activeViewProperties)
                }
                Component.onCompleted: load()

                Connections {
                    target: root.container
                    function onActiveTabChanged() {
                        // Through an empty source, so that even a view shared by two tabs is made again.
                        tabView.source = ""
                        tabView.load()
                    }
                }

                onLoaded: {
                    if (root.container.animateTabChange)
                        fadeIn.restart()
                }

                NumberAnimation {
                    id: fadeIn
                    target: tabView.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: Theme.tabChangeDuration
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Theme.easeInOut
                }
            }

            // A tab whose view is not built (or cannot be loaded) stays empty.
            Item {
                objectName: "tabPlaceholder"
                anchors.fill: parent
                visible: tabView.status !== Loader.Ready
            }
        }
    }

    CopyToast {
        objectName: "copyToast"
        anchors.centerIn: parent
        shown: root.container.copyFlashVisible
    }
}
