/*
 * Serves a QML singleton that maps symbol names to single code points of an icon font, looked up
 * in one static table built on first use. An unknown name gets one fallback code point.
 */
#include "base/Symbols.h"

#include <QHash>
#include <QQmlEngine>

namespace {

// A function-local static, built once on the first call and shared by glyph and knows.
const QHash<QString, char32_t>& table() {
    // Keep sorted by name.
    static const QHash<QString, char32_t> symbols = {
        {QStringLiteral("arrow.down.circle"), 0xf181},             // arrow_circle_down
        {QStringLiteral("arrow.up.forward.app"), 0xe89e},          // open_in_new
        {QStringLiteral("camera.viewfinder"), 0xe3b4},             // center_focus_strong
        {QStringLiteral("checklist"), 0xe6b1},                     // checklist
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},         // check_circle
        {QStringLiteral("clipboard"), 0xe85d},                     // assignment
        {QStringLiteral("doc"), 0xe24d},                           // insert_drive_file
        {QStringLiteral("doc.on.clipboard"), 0xe14f},              // content_paste
        {QStringLiteral("doc.on.doc"), 0xe14d},                    // content_copy
        {QStringLiteral("doc.richtext"), 0xef42},                  // article
        {QStringLiteral("doc.text"), 0xe873},                      // description
        {QStringLiteral("doc.text.magnifyingglass"), 0xe880},      // find_in_page
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002}, // warning
        {QStringLiteral("folder"), 0xe2c7},                        // folder
        {QStringLiteral("gearshape"), 0xe8b8},                     // settings
        {QStringLiteral("list.bullet"), 0xe241},                   // format_list_bulleted
        {QStringLiteral("magnifyingglass"), 0xe8b6},               // search
        {QStringLiteral("mic.fill"), 0xe029},                      // mic
        {QStringLiteral("note.text"), 0xe873},                     // description
        {QStringLiteral("person.2.wave.2"), 0xf233},               // groups
        {QStringLiteral("photo"), 0xe410},                         // photo
        {QStringLiteral("pin"), 0xf10d},                           // push_pin
        {QStringLiteral("pin.fill"), 0xf10d},                      // push_pin
        {QStringLiteral("pin.slash.fill"), 0xf10d},                // push_pin
        {QStringLiteral("record.circle"), 0xe837},                 // radio_button_checked
        {QStringLiteral("slider.horizontal.3"), 0xe429},           // tune
        {QStringLiteral("square.and.pencil"), 0xe745},             // edit_note
        {QStringLiteral("trash"), 0xe872},                         // delete
        {QStringLiteral("tray"), 0xe156},                          // inbox
        {QStringLiteral("tray.and.arrow.down"), 0xe168},           // move_to_inbox
        {QStringLiteral("tray.full"), 0xe168},                     // move_to_inbox
        {QStringLiteral("waveform"), 0xe1b8},                      // graphic_eq
        {QStringLiteral("xmark"), 0xe5cd},                         // close
        {QStringLiteral("xmark.circle.fill"), 0xe5c9},             // cancel
    };
    // Several names share a code point (the three pin names, doc.text and note.text,
    // tray.and.arrow.down and tray.full), so those names draw the same glyph.
    return symbols;
}

} // namespace

// Every engine gets the same instance, made on the first call and never deleted; C++ ownership
// keeps a QML engine from destroying it.
Symbols* Symbols::create(QQmlEngine*, QJSEngine*) {
    static Symbols* instance = new Symbols;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QString Symbols::glyph(const QString& name) {
    // A missing name yields the fallback code point, not an empty string; knows tells whether the
    // fallback would be used.
    const char32_t code = table().value(name, 0xeb8b); // help_outline
    // The code point becomes a one-character string; a code point above U+FFFF would take two
    // UTF-16 units.
    return QString::fromUcs4(&code, 1);
}

bool Symbols::knows(const QString& name) {
    return table().contains(name);
}
