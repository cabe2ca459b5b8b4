import QtQuick
import Stowly

// The label of the small header buttons of the tab views.
Text {
    property string title

    text: title
    textFormat: Text.PlainText
    font.pixelSize: Theme.fontSizeLabel
    font.weight: Font.Medium
    color: Theme.dimText
}
