import QtQuick

HeaderButtonLabel {
    title: qsTr("Clear")
}
