import QtQuick

// Stands in for a tab's view: its state shows whether it was made afresh. It takes what the Clip tab is made with.
Item {
    property string searchText: ""
    property QtObject manager
    property QtObject panelState
}
