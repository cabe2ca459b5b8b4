// What a key does to the note's text: the editor's own commands, and how far a key may reach while a long note
// still goes in.
#include "notes/NoteEditorKeys.h"

#include <QKeyEvent>
#include <QTest>

using namespace Qt::StringLiterals;
using NoteEditorKeys::Command;
using NoteEditorKeys::Reach;

// Registers both enums with the meta-type system, so that `addColumn` and `QFETCH` can carry them
// as data columns.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Reach)

class tst_NoteEditorKeys : public QObject {
    Q_OBJECT
private slots:
    // Each row is one key press: the key code, the modifiers, the text the event carries, and the
    // expected command and reach. Modifiers are kept as plain `int` so that flags combine with `|`
    // in a row; `keys()` turns them back into `Qt::KeyboardModifiers`.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Command>("command");
        QTest::addColumn<Reach>("reach");
        const int none = Qt::NoModifier;
        const int control = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("letter") << int(Qt::Key_X) << none << u"x"_s << Command::Type << Reach::Selection;
        QTest::newRow("shifted letter") << int(Qt::Key_X) << shift << u"X"_s << Command::Type << Reach::Selection;
        QTest::newRow("tab") << int(Qt::Key_Tab) << none << u"\t"_s << Command::Type << Reach::Selection;
        // Return and keypad Enter both carry "\r" yet give `NewLine`, not `Type`. So a key's text
        // alone does not make it typing.
        QTest::newRow("return") << int(Qt::Key_Return) << none << u"\r"_s << Command::NewLine << Reach::Selection;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"\r"_s << Command::NewLine
                                      << Reach::Selection;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << u"\b"_s << Command::DeleteBackward
                                   << Reach::Selection;
        // Delete carries no text at all, unlike Backspace's "\b", and both are still recognised as
        // deletions.
        QTest::newRow("delete") << int(Qt::Key_Delete) << none << QString() << Command::DeleteForward
                                << Reach::Selection;
        // Undo, redo and cut are expected to reach `Anywhere`, paste only the `Selection`, and
        // copy `Nothing`. Reach is decided per command, not by whether a command exists.
        QTest::newRow("undo") << int(Qt::Key_Z) << control << QString() << Command::Undo << Reach::Anywhere;
        QTest::newRow("redo") << int(Qt::Key_Z) << (control | shift) << QString() << Command::Redo << Reach::Anywhere;
        QTest::newRow("paste") << int(Qt::Key_V) << control << QString() << Command::Paste << Reach::Selection;
        QTest::newRow("copy") << int(Qt::Key_C) << control << QString() << Command::Copy << Reach::Nothing;
        QTest::newRow("cut") << int(Qt::Key_X) << control << QString() << Command::Cut << Reach::Anywhere;
        // Caret moves and selection changes with Control or Control+Shift give no command and
        // reach `Nothing`, as does a modifier key pressed on its own.
        QTest::newRow("caret to the start")
            << int(Qt::Key_Home) << control << QString() << Command::None << Reach::Nothing;
        QTest::newRow("selecting a word")
            << int(Qt::Key_Left) << (control | shift) << QString() << Command::None << Reach::Nothing;
        QTest::newRow("a modifier alone")
            << int(Qt::Key_Shift) << shift << QString() << Command::None << Reach::Nothing;
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << u"\x1b"_s << Command::None << Reach::Nothing;
        // Control+A carries the control character "\x01" but gives no command, and it still
        // reaches `Anywhere`. Escape's "\x1b" reaches `Nothing`. So reach is not read from the
        // text.
        QTest::newRow("a shortcut") << int(Qt::Key_A) << control << u"\x01"_s << Command::None << Reach::Anywhere;
        QTest::newRow("alt and a direction key")
            << int(Qt::Key_Up) << int(Qt::AltModifier) << QString() << Command::None << Reach::Anywhere;
        QTest::newRow("a writing direction")
            << int(Qt::Key_Direction_R) << none << QString() << Command::None << Reach::Anywhere;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(Command, command);
        QFETCH(Reach, reach);
        // The event is a const `KeyPress` built from the row. Both classifiers are called on the
        // same event, so one row checks `command` and `reach` together.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(NoteEditorKeys::command(event), command);
        QCOMPARE(NoteEditorKeys::reach(event), reach);
    }
};

// Generates `main`, which creates the application object and runs every private slot. The `.moc`
// include supplies the meta-object code for the `Q_OBJECT` class declared in this `.cpp`.
QTEST_MAIN(tst_NoteEditorKeys)
#include "tst_NoteEditorKeys.moc"
