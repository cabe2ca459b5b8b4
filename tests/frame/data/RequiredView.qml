import QtQuick

// Stands in for a tab's view that must be handed what it shows.
Item {
    required property QtObject manager
}
