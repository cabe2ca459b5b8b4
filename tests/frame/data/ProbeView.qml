import QtQuick

// Stands in for a tab's view: its state shows whether it was made afresh.
Item {
    property string searchText: ""
}
