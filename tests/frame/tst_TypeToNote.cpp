/*
 * Table-driven check of typeToNoteAccepts. The function decides whether a key should start a note
 * from three inputs: the key's characters, its modifiers, and whether a text field has focus. Each
 * row gives those inputs and the expected answer, and filter() compares the result against it.
 */
#include "frame/TypeToNote.h"

#include <QTest>

class tst_TypeToNote : public QObject {
    Q_OBJECT
private slots:
    void filter_data() {
        QTest::addColumn<QString>("characters");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("textFieldFocused");
        QTest::addColumn<bool>("accepted");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("letter") << "a" << none << false << true;
        // Shift and the keypad modifier leave a key acceptable. Control, alt and meta reject it,
        // even with an ordinary letter.
        QTest::newRow("shift+a types A") << "A" << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << true;
        QTest::newRow("space") << " " << none << false << true;
        QTest::newRow("punctuation") << "?" << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << true;
        QTest::newRow("accented letter") << QString::fromUtf8("é") << none << false << true;
        // This character takes two UTF-16 units in a QString, a surrogate pair, yet it must still
        // be accepted as one character.
        QTest::newRow("letter outside the BMP") << QString::fromUtf8("😀") << none << false << true;
        QTest::newRow("keypad digit") << "7" << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << true;
        QTest::newRow("control held") << "a" << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false;
        QTest::newRow("control's own character")
            << "\x01" << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false;
        QTest::newRow("alt held") << "a" << Qt::KeyboardModifiers(Qt::AltModifier) << false << false;
        QTest::newRow("meta held") << "a" << Qt::KeyboardModifiers(Qt::MetaModifier) << false << false;
        QTest::newRow("shift with control")
            << "A" << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << false << false;
        QTest::newRow("return") << "\r" << none << false << false;
        // The keypad modifier does not make a control character acceptable, so keypad enter is
        // refused just like return.
        QTest::newRow("enter on keypad") << "\r" << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << false;
        QTest::newRow("tab") << "\t" << none << false << false;
        QTest::newRow("escape") << "\x1b" << none << false << false;
        QTest::newRow("backspace") << "\b" << none << false << false;
        QTest::newRow("delete") << "\x7f" << none << false << false;
        // One unacceptable character rejects the whole string, even when it sits between letters.
        QTest::newRow("format mark among letters") << QString::fromUtf8("a\u200Bb") << none << false << false;
        // X11 gives arrow and function keys no characters at all.
        QTest::newRow("arrow key") << "" << none << false << false;
        // The key would otherwise be accepted, but a focused text field keeps it for itself.
        QTest::newRow("text field focused") << "a" << none << true << false;
    }

    void filter() {
        QFETCH(QString, characters);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, textFieldFocused);
        QFETCH(bool, accepted);
        QCOMPARE(typeToNoteAccepts(characters, modifiers, textFieldFocused), accepted);
    }
};

QTEST_GUILESS_MAIN(tst_TypeToNote)
#include "tst_TypeToNote.moc"
