import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import Stowly

// The settings window's content: the application's name and tagline above a form of the panel's two settings and
// the dictation switches. Labels stand right-aligned in the left column, controls in the right one. The managers
// own every value; the form decides the stepper, the texts and the Accessibility request.
Pane {
    id: view

    required property SettingsManager settings
    required property DictationManager dictation
    required property SettingsContentModel form

    // Quieter text: values and explanations, and the tagline below them.
    readonly property real secondaryOpacity: 0.55
    readonly property real tertiaryOpacity: 0.4

    padding: 20

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 20

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            // The picture of the status icon stands for the application.
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Symbols.fontFamily
                font.pixelSize: Theme.applicationSymbolSize
                text: Symbols.glyph("tray")
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Stowly"
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeHeading
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Clipboard, files, notes, screenshots & dictation"
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSizeLabel
                opacity: view.tertiaryOpacity
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: view.palette.mid
        }

        GridLayout {
            objectName: "form"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 6

            Item {
                Layout.preferredWidth: 1
            }
            SettingsToggle {
                objectName: "showNotchToggle"
                text: "Show notch overlay"
                on: view.settings.showNotch
                onFlipped: value => view.settings.showNotch = value
            }

            Label {
                objectName: "clipboardItemsLabel"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                text: view.form.clipboardItemsText
                textFormat: Text.PlainText
            }
            Row {
                spacing: 2
                Button {
                    objectName: "stepDownButton"
                    implicitWidth: 28
                    text: "\u2212"
                    enabled: view.form.canStepDown
                    onClicked: view.form.stepClipboardItems(-1)
                }
                Button {
                    objectName: "stepUpButton"
                    implicitWidth: 28
                    text: "+"
                    enabled: view.form.canStepUp
                    onClicked: view.form.stepClipboardItems(1)
                }
            }

            Label {
                objectName: "voiceHeader"
                Layout.columnSpan: 2
                Layout.topMargin: 8
                text: "Voice"
                textFormat: Text.PlainText
                font.bold: true
            }

            Label {
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                text: "Push to talk"
                textFormat: Text.PlainText
            }
            Label {
                objectName: "pushToTalkValue"
                text: view.form.pushToTalkText
                textFormat: Text.PlainText
                opacity: view.secondaryOpacity
            }

            Item {
                Layout.preferredWidth: 1
            }
            SettingsToggle {
                objectName: "autoPasteToggle"
                text: "Paste into the active app"
                on: view.dictation.autoPaste
                onFlipped: value => view.dictation.autoPaste = value
            }

            Item {
                Layout.preferredWidth: 1
            }
            SettingsToggle {
                objectName: "restoreClipboardToggle"
                text: "Restore clipboard after pasting"
                on: view.dictation.restoreClipboard
                onFlipped: value => view.dictation.restoreClipboard = value
            }

            Item {
                Layout.preferredWidth: 1
            }
            SettingsToggle {
                objectName: "smartVoiceToggle"
                text: "Smart Voice"
                on: view.dictation.smartVoiceEnabled
                onFlipped: value => view.dictation.smartVoiceEnabled = value
            }

            Item {
                Layout.preferredWidth: 1
            }
            Label {
                objectName: "smartVoiceCaption"
                Layout.fillWidth: true
                text: "Understands lists, checklists, emails, notes, and tasks entirely on this computer."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontSizeLabel
                opacity: view.secondaryOpacity
            }

            Item {
                Layout.preferredWidth: 1
                visible: accessibilityButton.visible
            }
            Button {
                id: accessibilityButton
                objectName: "accessibilityButton"
                visible: view.form.showsAccessibilityButton
                text: "Enable Accessibility\u2026"
                onClicked: view.form.requestAccessibilityAccess()
            }
        }
    }
}
