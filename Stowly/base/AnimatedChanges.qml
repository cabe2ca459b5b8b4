import QtQuick
import Stowly

// Animates the changes one action makes to a list or grid: the view's transitions read `duration` and `easing`,
// which hold the action's animation only while its changes are laid out.
QtObject {
    id: changes

    // The ListView or GridView whose changes are animated.
    property Item view
    // 0 while no animated action runs.
    property int duration: 0
    // A curve of Theme, for transitions with easing.type Easing.Bezier.
    property var curve: Theme.easeOut

    // The view's transitions, off while no animated action runs: a row that leaves fades out (`remove`), and the
    // rows it leaves behind or that change places slide to where they now stand (`removeDisplaced`, `move`,
    // `moveDisplaced`).
    readonly property Transition fadeOut: Transition {
        enabled: changes.duration > 0
        NumberAnimation { properties: "opacity"; to: 0; duration: changes.duration; easing.type: Easing.Bezier; easing.bezierCurve: changes.curve }
    }
    readonly property Transition slide: Transition {
        enabled: changes.duration > 0
        NumberAnimation { properties: "x,y"; duration: changes.duration; easing.type: Easing.Bezier; easing.bezierCurve: changes.curve }
    }

    // Runs `action` with every change it makes to the view animated along `curve` over `seconds`.
    function performWithAnimation(curve, seconds, action) {
        this.curve = curve
        duration = Math.round(seconds * 1000)
        action()
        // The view takes the model's changes at its next layout, and later changes are not this action's: lay it
        // out now, while the animation is set.
        view.forceLayout()
        duration = 0
    }
}
