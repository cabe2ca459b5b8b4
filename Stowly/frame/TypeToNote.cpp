#include "frame/TypeToNote.h"

#include <QChar>
#include <QList>

bool typeToNoteAccepts(const QString& characters, Qt::KeyboardModifiers modifiers, bool textFieldFocused) {
    if (textFieldFocused || characters.isEmpty())
        return false;
    for (const uint c : characters.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Return, Tab, Escape, Backspace, Delete and invisible format marks are commands, not text.
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
