import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Stowly

// The top of the Voice tab: its title and subtitle, the model badge and the options menu.
RowLayout {
    id: header

    required property DictationManager manager
    required property DictationViewModel viewModel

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
            text: header.viewModel.subtitle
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
                color: header.viewModel.isModelReady ? Theme.success : Theme.warningOrange
            }
            Text {
                objectName: "modelBadgeText"
                text: header.viewModel.modelBadgeText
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
            onAboutToShow: offersAccessibility = header.viewModel.menuOffersAccessibility()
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
                checked: header.manager.autoPaste
                onToggled: header.manager.autoPaste = checked
            }
            MenuItem {
                objectName: "restoreClipboardEntry"
                text: qsTr("Restore clipboard after paste")
                checkable: true
                checked: header.manager.restoreClipboard
                onToggled: header.manager.restoreClipboard = checked
            }
            MenuItem {
                objectName: "smartVoiceEntry"
                text: qsTr("Smart Voice")
                checkable: true
                checked: header.manager.smartVoiceEnabled
                onToggled: header.manager.smartVoiceEnabled = checked
            }
            MenuSeparator {}
            MenuItem {
                objectName: "menuAccessibilityEntry"
                text: qsTr("Enable Accessibility\u2026")
                visible: optionsMenu.offersAccessibility
                height: visible ? implicitHeight : 0
                onTriggered: header.viewModel.requestAccessibility()
            }
        }
    }
}
