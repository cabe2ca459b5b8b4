import QtQuick
import QtQuick.Controls.Fusion

// A checkbox over a setting it does not own: a click asks for the other value and the box shows whatever the setting
// then holds, so a change made elsewhere (the Voice tab's menu) shows at once as well.
CheckBox {
    required property bool on
    signal flipped(bool value)

    // The box lines up with the other controls of its column; the rows stay as close as the form's other rows, so
    // the whole form fits the window also with the Accessibility button.
    leftPadding: 0
    topPadding: 2
    bottomPadding: 2
    checkable: false
    checked: on
    onClicked: flipped(!on)
}
