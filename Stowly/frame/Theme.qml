pragma Singleton
import QtQuick

// What the views share: the timing curves and durations of their animations and the palette of the dark panel.
// Curves are cubic Béziers through (0,0) and (1,1) in the form Easing.bezierCurve takes.
QtObject {
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    // A change of tab: the new view fades in, the buttons change colour.
    readonly property int tabChangeDuration: 120
    // The "Copied" toast leaving.
    readonly property int toastLeaveDuration: 300

    readonly property color panelBackground: "black"
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.8)
    readonly property color activeTab: "white"
    readonly property color inactiveTab: Qt.rgba(1, 1, 1, 0.4)
    readonly property color activeTabFill: Qt.rgba(1, 1, 1, 0.1)
    // Header labels and quiet symbols.
    readonly property color dimText: Qt.rgba(1, 1, 1, 0.3)
    // Placeholders, empty-state messages and hairlines.
    readonly property color faintText: Qt.rgba(1, 1, 1, 0.25)
    readonly property color emptyStateSymbol: Qt.rgba(1, 1, 1, 0.12)
    // A row under the pointer, the search box.
    readonly property color hoverFill: Qt.rgba(1, 1, 1, 0.05)
    // The tiles of the Shots and Shelf grids, at rest and under the pointer.
    readonly property color tileFill: Qt.rgba(1, 1, 1, 0.02)
    readonly property color tileHoverFill: Qt.rgba(1, 1, 1, 0.06)
    readonly property color pinYellow: Qt.rgba(1, 0.839, 0.039, 0.6)
    readonly property color success: "#30d158"
    // The Note tab: its two greys, the selected note's row, recording and warnings.
    readonly property color noteTabBackground: Qt.rgba(0.075, 0.075, 0.075, 1)
    readonly property color noteSidebarBackground: Qt.rgba(0.105, 0.105, 0.105, 1)
    readonly property color selectedRowFill: Qt.rgba(0.16, 0.27, 0.43, 1)
    readonly property color recordingRed: "#ff453a"
    readonly property color warningOrange: "#ff9f0a"
    // The Voice tab, its history rows and its level meter.
    readonly property color voiceBackground: Qt.rgba(0.055, 0.057, 0.064, 1)
    readonly property color voiceSurface: Qt.rgba(1, 1, 1, 0.055)
    readonly property color voiceSurfaceRaised: Qt.rgba(1, 1, 1, 0.085)
    readonly property color voiceHairline: Qt.rgba(1, 1, 1, 0.09)
    readonly property color voicePrimaryText: Qt.rgba(1, 1, 1, 0.92)
    readonly property color voiceSecondaryText: Qt.rgba(1, 1, 1, 0.48)
    readonly property color voiceTertiaryText: Qt.rgba(1, 1, 1, 0.28)
    readonly property color voiceAccent: Qt.rgba(0.36, 0.58, 0.98, 1)
    // The level meter's bars follow each new level this fast.
    readonly property int meterLevelDuration: 80
    // A translucent dark plate: the software renderer has no blur behind it.
    readonly property color toastPlate: Qt.rgba(0.16, 0.16, 0.17, 0.82)
}
