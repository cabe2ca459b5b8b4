pragma Singleton
import QtQuick

// What the views share: the timing curves and durations of their animations, the sizes of their text and symbols
// and the palette of the dark panel. Views name these and write no colour, font size or duration of their own.
// Curves are cubic Béziers through (0,0) and (1,1) in the form Easing.bezierCurve takes.
QtObject {
    // ---- Motion

    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property var easeInOut: [0.42, 0, 0.58, 1, 1, 1]

    // A change of tab: the new view fades in, the buttons change colour.
    readonly property int tabChangeDuration: 120
    // The "Copied" toast leaving.
    readonly property int toastLeaveDuration: 300
    // The level meter's bars follow each new level this fast.
    readonly property int meterLevelDuration: 80
    // The Shelf tab's picker moving its highlight to the other source.
    readonly property int sourceChangeDuration: 160
    // A new screenshot coming in on top of the Shots grid, the others making room.
    readonly property int screenshotArrivalDuration: 200
    // One turn of the Voice tab's spinner.
    readonly property int spinnerTurnDuration: 900
    // How long the pointer rests on a button before its help tag shows.
    readonly property int toolTipDelay: 600
    // List changes run through performWithAnimation, which takes seconds: a row or tile taken out (the others
    // closing up), and an entry moving between the pinned and the other entries.
    readonly property real removeSeconds: 0.15
    readonly property real pinSeconds: 0.2

    // ---- Type

    readonly property string monospaceFamily: "DejaVu Sans Mono"
    // Text, smallest first. Symbols set beside text take the size of that text.
    // The time under a note in the Note tab's list.
    readonly property int fontSizeTiny: 7
    // Dates, counts, captions and hints under the main text.
    readonly property int fontSizeCaption: 8
    // Ages, sizes, file names, subtitles and status lines.
    readonly property int fontSizeSmall: 9
    // Header buttons, picker segments, the symbols of small buttons, titles in the Note tab's list.
    readonly property int fontSizeLabel: 10
    // Rows' text, search fields, tab titles, empty-state messages.
    readonly property int fontSizeBody: 11
    // The "Copied" toast's word, empty-state titles, menu entries.
    readonly property int fontSizeEmphasis: 12
    // A tab's own heading, a note's title and the editor's text.
    readonly property int fontSizeTitle: 13
    // The application's name in the settings window.
    readonly property int fontSizeHeading: 17
    // Symbols that stand alone: empty states, the record button, the toast's check mark, the settings window's
    // picture of the application.
    readonly property int menuSymbolSize: 13
    readonly property int emptyListSymbolSize: 17
    readonly property int recordSymbolSize: 19
    readonly property int noMatchesSymbolSize: 24
    readonly property int noNoteSymbolSize: 26
    readonly property int emptyStateSymbolSize: 28
    readonly property int toastSymbolSize: 32
    readonly property int shelfEmptySymbolSize: 36
    readonly property int applicationSymbolSize: 48

    // ---- Palette of the panel

    readonly property color panelBackground: "black"
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.8)
    // Text on a coloured or dark plate (the toast, the key cap, the Stop button) and the editor's caret.
    readonly property color brightText: "white"
    readonly property color activeTab: "white"
    readonly property color inactiveTab: Qt.rgba(1, 1, 1, 0.4)
    // Under the selected tab and the selected segment of a picker.
    readonly property color activeTabFill: Qt.rgba(1, 1, 1, 0.1)
    // Header labels and quiet symbols.
    readonly property color dimText: Qt.rgba(1, 1, 1, 0.3)
    // Placeholders, empty-state messages and hairlines.
    readonly property color faintText: Qt.rgba(1, 1, 1, 0.25)
    // What is said about an entry: where it came from, its age, its size.
    readonly property color metaText: Qt.rgba(1, 1, 1, 0.2)
    // The least of it: a clip's age, a screenshot's size, an empty state's second line.
    readonly property color faintestText: Qt.rgba(1, 1, 1, 0.15)
    readonly property color emptyStateSymbol: Qt.rgba(1, 1, 1, 0.12)
    // Selected text in fields and the editor.
    readonly property color textSelection: Qt.rgba(1, 1, 1, 0.25)
    readonly property color searchSymbol: Qt.rgba(1, 1, 1, 0.22)
    // A row under the pointer, the search box.
    readonly property color hoverFill: Qt.rgba(1, 1, 1, 0.05)
    // The small buttons of a hovered row or tile: their symbol, their plate, and the plate of the quieter ones.
    readonly property color buttonSymbol: Qt.rgba(1, 1, 1, 0.6)
    readonly property color buttonFill: Qt.rgba(1, 1, 1, 0.1)
    readonly property color quietButtonFill: Qt.rgba(1, 1, 1, 0.06)
    // The tiles of the Shots and Shelf grids, at rest and under the pointer.
    readonly property color tileFill: Qt.rgba(1, 1, 1, 0.02)
    readonly property color tileHoverFill: Qt.rgba(1, 1, 1, 0.06)
    readonly property color pinYellow: Qt.rgba(1, 0.839, 0.039, 0.6)
    readonly property color success: "#30d158"
    readonly property color recordingRed: "#ff453a"
    readonly property color warningOrange: "#ff9f0a"
    // A translucent dark plate: the software renderer has no blur behind it.
    readonly property color toastPlate: Qt.rgba(0.16, 0.16, 0.17, 0.82)

    // The Shelf tab: the picker's plate and its segments' titles, a tile's name, the remove mark's plate, the dashes
    // around the empty state.
    readonly property color pickerFill: Qt.rgba(1, 1, 1, 0.035)
    readonly property color segmentText: Qt.rgba(1, 1, 1, 0.35)
    readonly property color selectedSegmentText: Qt.rgba(1, 1, 1, 0.9)
    readonly property color fileNameText: Qt.rgba(1, 1, 1, 0.7)
    readonly property color removeMarkPlate: Qt.rgba(0, 0, 0, 0.6)
    readonly property color emptyOutline: Qt.rgba(1, 1, 1, 0.06)

    // The Note tab: its two greys, the selected note's row, its text from the headings down, its buttons and the
    // recorder's bar.
    readonly property color noteTabBackground: Qt.rgba(0.075, 0.075, 0.075, 1)
    readonly property color noteSidebarBackground: Qt.rgba(0.105, 0.105, 0.105, 1)
    readonly property color selectedRowFill: Qt.rgba(0.16, 0.27, 0.43, 1)
    readonly property color noteDivider: Qt.rgba(1, 1, 1, 0.5)
    readonly property color noteHeading: Qt.rgba(1, 1, 1, 0.88)
    readonly property color notePaneTitle: Qt.rgba(1, 1, 1, 0.9)
    readonly property color notePaneDate: Qt.rgba(1, 1, 1, 0.26)
    readonly property color noteEditorText: Qt.rgba(1, 1, 1, 0.86)
    readonly property color noteRowTitle: Qt.rgba(1, 1, 1, 0.68)
    readonly property color selectedNoteRowTitle: Qt.rgba(1, 1, 1, 0.94)
    readonly property color noteRowPreview: Qt.rgba(1, 1, 1, 0.28)
    readonly property color selectedNoteRowPreview: Qt.rgba(1, 1, 1, 0.46)
    readonly property color noteSearchFill: Qt.rgba(1, 1, 1, 0.055)
    readonly property color noteSearchSymbol: Qt.rgba(1, 1, 1, 0.28)
    readonly property color noteSearchText: Qt.rgba(1, 1, 1, 0.78)
    readonly property color noteTranscriptToggle: Qt.rgba(1, 1, 1, 0.42)
    readonly property color noteSymbol: Qt.rgba(1, 1, 1, 0.56)
    readonly property color newNoteSymbol: Qt.rgba(1, 1, 1, 0.72)
    readonly property color deleteNoteSymbol: Qt.rgba(1, 1, 1, 0.34)
    readonly property color noteButtonFill: Qt.rgba(1, 1, 1, 0.05)
    // The record menu's symbol and the Stop button.
    readonly property color recordButtonRed: Qt.rgba(recordingRed.r, recordingRed.g, recordingRed.b, 0.82)
    readonly property color recorderBarFill: Qt.rgba(1, 1, 1, 0.035)
    readonly property color recorderCaption: Qt.rgba(1, 1, 1, 0.38)
    // The live transcript while the recogniser still listens to a stretch of speech, and once it has words.
    readonly property color liveTranscriptListening: Qt.rgba(1, 1, 1, 0.3)
    readonly property color liveTranscript: Qt.rgba(1, 1, 1, 0.64)
    readonly property color consentText: Qt.rgba(warningOrange.r, warningOrange.g, warningOrange.b, 0.8)
    readonly property color noticeText: Qt.rgba(warningOrange.r, warningOrange.g, warningOrange.b, 0.85)
    readonly property color recorderFailureText: Qt.rgba(1, 1, 1, 0.72)

    // The notch pill's row: its tray symbol and its counts.
    readonly property color notchTray: Qt.rgba(1, 1, 1, 0.7)
    readonly property color notchCount: Qt.rgba(1, 1, 1, 0.5)

    // The Voice tab, its history rows, its record button, its menu and its level meter.
    readonly property color voiceBackground: Qt.rgba(0.055, 0.057, 0.064, 1)
    readonly property color voiceSurface: Qt.rgba(1, 1, 1, 0.055)
    readonly property color voiceSurfaceRaised: Qt.rgba(1, 1, 1, 0.085)
    readonly property color voiceHairline: Qt.rgba(1, 1, 1, 0.09)
    readonly property color voicePrimaryText: Qt.rgba(1, 1, 1, 0.92)
    readonly property color voiceSecondaryText: Qt.rgba(1, 1, 1, 0.48)
    readonly property color voiceTertiaryText: Qt.rgba(1, 1, 1, 0.28)
    readonly property color voiceAccent: Qt.rgba(0.36, 0.58, 0.98, 1)
    readonly property color voiceRowFill: Qt.rgba(1, 1, 1, voiceSurface.a * 0.55)
    readonly property color voiceRowText: Qt.rgba(1, 1, 1, voicePrimaryText.a * 0.86)
    readonly property color voiceRowSymbol: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.72)
    readonly property color voiceSelection: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.45)
    readonly property color recordFill: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.14)
    readonly property color recordRing: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.5)
    readonly property color recordingFill: Qt.rgba(recordingRed.r, recordingRed.g, recordingRed.b, 0.18)
    readonly property color recordingRing: Qt.rgba(recordingRed.r, recordingRed.g, recordingRed.b, 0.78)
    readonly property color keyCapFill: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.82)
    readonly property color voiceEmptyPlate: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.1)
    readonly property color voiceEmptySymbol: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.75)
    readonly property color voiceEmptyText: Qt.rgba(1, 1, 1, voicePrimaryText.a * 0.72)
    // The options menu's dark look, in the roles of the controls' palette.
    readonly property color voiceMenuWindow: Qt.rgba(0.15, 0.15, 0.16, 1)
    readonly property color voiceMenuLight: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.35)
    readonly property color voiceMenuMidlight: Qt.rgba(voiceAccent.r, voiceAccent.g, voiceAccent.b, 0.5)
    readonly property color meterLit: Qt.rgba(recordingRed.r, recordingRed.g, recordingRed.b, 0.9)
    readonly property color meterUnlit: Qt.rgba(1, 1, 1, 0.1)
}
