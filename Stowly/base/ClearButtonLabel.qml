import QtQuick
import Stowly

HeaderButtonLabel {
    title: qsTr("Clear")
}
