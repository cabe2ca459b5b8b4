import QtQuick
import QtQuick.Layouts
import Stowly

// The Voice tab: title, model badge and options (DictationHeader) above the record card (DictationStatusCard),
// then the dictation history (DictationHistoryList). Everything shown follows the dictation controller through the
// one view model made here; the only state of the view is the row under the pointer.
Rectangle {
    id: view

    required property DictationManager manager
    // Shows the "Copied" toast.
    required property PanelState panelState
    // The push-to-talk key's name.
    property string talkKeyLabel: "fn"
    readonly property DictationViewModel viewModel: vm

    color: Theme.voiceBackground

    DictationViewModel {
        id: vm
        manager: view.manager
        panelState: view.panelState
        talkKeyLabel: view.talkKeyLabel
    }

    Component.onCompleted: vm.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DictationHeader {
            manager: view.manager
            viewModel: vm
        }
        DictationStatusCard {
            viewModel: vm
        }
        DictationHistoryList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            manager: view.manager
            viewModel: vm
        }
    }
}
