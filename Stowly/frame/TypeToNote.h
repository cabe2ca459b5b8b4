#pragma once

#include <QString>
#include <Qt>

// Whether a key press on the panel becomes a quick note: printable characters typed without Control, Alt or
// Meta while no text field is being edited. Shift and Caps Lock are fine (their characters are the typed ones).
bool typeToNoteAccepts(const QString& characters, Qt::KeyboardModifiers modifiers, bool textFieldFocused);
