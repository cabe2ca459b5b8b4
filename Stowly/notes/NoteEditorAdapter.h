#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps one note's text item (a TextArea or TextEdit) in line with the store: writes the note's text into it, reports
// every change made through it, serves each focus and formatting request once, and continues list markers on Return.
//
// While the user types, the store's text follows the item's; it is not written back, so the caret stays put. A text
// that differs from both the item's and the last one reported or received came from elsewhere (a transcript stored
// on this note while it is being edited) and is written in even while the item has the focus.
class NoteEditorAdapter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString focusRequest READ focusRequest WRITE setFocusRequest NOTIFY focusRequestChanged)
    // The latest formatting request: a new id for every press, and the marker it puts in.
    Q_PROPERTY(QString actionID READ actionID WRITE setActionID NOTIFY actionChanged)
    Q_PROPERTY(QString actionMarker READ actionMarker WRITE setActionMarker NOTIFY actionChanged)
public:
    explicit NoteEditorAdapter(QObject* parent = nullptr);

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QString focusRequest() const { return m_focusRequest; }
    void setFocusRequest(const QString& request);
    QString actionID() const { return m_actionID; }
    void setActionID(const QString& id);
    QString actionMarker() const { return m_actionMarker; }
    void setActionMarker(const QString& marker);

    void classBegin() override {}
    void componentComplete() override;

    // Return: a new line that carries the list marker of the line before the caret.
    Q_INVOKABLE void insertNewline();
    // Puts the marker at the start of the caret's line (after its indentation) unless the line begins with it.
    Q_INVOKABLE void applyLineMarker(const QString& marker);

signals:
    void editorChanged();
    void textChanged();
    void focusRequestChanged();
    void actionChanged();
    // A change made through the item (typing, pasting, undo, a continued or inserted marker), with the whole text.
    void edited(const QString& text);
    // The user's first change since the item took the focus.
    void beganEditing();

private slots:
    void editorTextChanged();
    void editorFocusChanged();

private:
    void updateText();
    void updateFocus();
    void updateAction();
    QString editorText() const;
    bool editorHasFocus() const;
    void writeEditorText(const QString& text);

    QPointer<QQuickItem> m_editor;
    QString m_text;
    QString m_focusRequest;
    QString m_actionID;
    QString m_actionMarker;
    bool m_complete = false;
    bool m_writing = false;
    bool m_editing = false;
    // The last text reported to or received from the store.
    QString m_lastSynced;
    QString m_lastFocusRequest;
    QString m_lastActionID;
};
