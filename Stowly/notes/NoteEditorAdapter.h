#pragma once

#include "notes/ChangedStretch.h"
#include "notes/DocumentTextOnWorker.h"
#include "notes/NoteClipboard.h"
#include "notes/NoteParagraphs.h"
#include "notes/PartPacing.h"
#include "notes/PasteInParts.h"

#include <QObject>
#include <QPointer>
#include <QTextBlockFormat>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Keeps one note's text item (a TextArea or TextEdit) in line with the store: writes the note's text into it, reports
// every change made through it, serves each focus and formatting request once, and continues list markers on Return.
//
// While the user types, the store's text follows the item's; it is not written back, so the caret stays put. A text
// that differs from both the item's and the last one reported or received came from elsewhere (a transcript stored
// on this note while it is being edited) and is written in even while the item has the focus.
//
// The item's document is not the note's text unit for unit: how the text stands in its paragraphs (long lines in
// pieces, short lines sharing a paragraph, marks for breaks other than a line feed) is NoteParagraphs'. The text is
// read from the paragraphs and their marks, never from the item's `text`, which would also turn no-break spaces into
// spaces and every break into a line feed. Marks live in the paragraph formats, so undo and redo bring them back with
// the paragraphs. Pasting, Return, undo and redo, and Backspace and Delete next to a cut are served here
// (NoteEditorKeys says which key is which), so that a cut is never taken for a line break and a pasted megabyte never
// reaches the layout as one paragraph; the clipboard and the primary selection get the text without cuts
// (NoteClipboard). A long paste goes into the item in parts (PasteInParts) while the store has the whole note at
// once; keys typed meanwhile wait for it. Edits made while a long note still goes in become one undo step
// (NoteEditSteps). The item draws only the lines in view of a long text (ViewportDrawing).
class QKeyEvent;
class QTextBlock;
class QTextCursor;
class QTextDocument;
class ViewportDrawing;

class NoteEditorAdapter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Pastes, copies and the primary selection go through it.
    Q_PROPERTY(NoteClipboard* clipboard READ clipboard WRITE setClipboard NOTIFY clipboardChanged)
    Q_PROPERTY(QString focusRequest READ focusRequest WRITE setFocusRequest NOTIFY focusRequestChanged)
    // The latest formatting request: a new id for every press, and the marker it puts in.
    Q_PROPERTY(QString actionID READ actionID WRITE setActionID NOTIFY actionChanged)
    Q_PROPERTY(QString actionMarker READ actionMarker WRITE setActionMarker NOTIFY actionChanged)
public:
    // A longer line is shown in pieces; a change costs the layout of one piece.
    static constexpr qsizetype longestParagraph = NoteParagraphs::longestParagraph;
    // A note this long reaches a newly made item on the next turn of the event loop, once the item has its size,
    // and in parts: its end first, with what fills the view and more, then the rest from its start on, a part per
    // turn of the event loop. Typing, Backspace, Return and pasting at a caret in its end go in at once meanwhile,
    // and the store gets the whole text with them; once the rest is in they are one step to undo. Input that could
    // reach before the end (undo, a click, a drop, a marker, a caret moved to the start) brings the rest in first.
    static constexpr qsizetype writtenWhenSized = 32768;
    // Some scripts cost many times more to lay out than others (Thai against Latin): the first part is
    // what a tall view shows in any of them, the later ones take about a frame's time each.
    static constexpr qsizetype firstPart = 4096;

    explicit NoteEditorAdapter(QObject* parent = nullptr);
    ~NoteEditorAdapter() override;

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);
    NoteClipboard* clipboard() const { return m_clipboard; }
    void setClipboard(NoteClipboard* clipboard);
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
    // The note's text as the item shows it (while a long note goes in, the part of it in so far).
    QString editorText() const;

signals:
    void editorChanged();
    void clipboardChanged();
    void textChanged();
    void focusRequestChanged();
    void actionChanged();
    // A change made through the item (typing, pasting, undo, a continued or inserted marker), with the whole text.
    void edited(const QString& text);
    // The user's first change since the item took the focus.
    void beganEditing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void editorTextChanged();
    void editorFocusChanged();
    // The item offers its selection to other programs (the primary selection) as it shows it: cuts as line feeds,
    // other breaks as line feeds, no-break spaces as spaces. It is offered as the note's text instead, as a copy is.
    void primarySelectionChanged();
    void editorSelectionChanged();

private:
    void updateText();
    // The store's text goes into the item unless the item holds it already or the user's edits of it.
    void writeStoreText();
    // The note's text as the user has made it: while a long note goes in, with the part still to come.
    QString noteText() const;
    // The same, read only where it changed since the store last heard of it: a key costs no copy of every paragraph.
    QString changedNoteText() const;
    // The note's text held back from a newly made item goes in now (its first part, when it goes in parts), once its
    // form is made; with `wait`, at once.
    void writeHeldBackText(bool wait = false);
    // The whole of the note's text goes in now, before anything reads or edits the item.
    // How far the item's text moved down by it; `keepView`: the view keeps showing what it showed.
    qreal finishWriting(bool keepView = false);
    // Puts the next part of a text going in parts before what the item has, `units` long or a little longer; the
    // view keeps the caret at the end in sight, or what it showed. How far the item's text moved down by it.
    qreal writeNextPart(qsizetype units, bool keepView = false);
    // While a text goes in parts: whether an edit from this position of the document on can go in at once. It must
    // leave alone what is before the gap and the paragraph at it, into which the parts go.
    bool editableWhileWriting(int position) const;
    // Input while the text is held back or goes in parts: what could reach before the end brings the rest in first.
    // True when the input was served here.
    bool filterWhileWriting(QEvent* event);
    // The keys this adapter serves itself (undo and redo, the clipboard, deleting and typing that need cuts).
    bool serveKey(QKeyEvent* key);
    // A key that cannot reach the item before the whole text is in.
    bool keyWaitsForWriting(const QKeyEvent* key) const;
    // The user's edits made while the text went in parts become one step to undo, as if the text had been in
    // before them.
    void makeEditsOneStep();
    // The note's text of the part still to go in, from the break before it to the one after it (excluded).
    void appendPending(QString& text) const;
    qsizetype pendingUnits() const;
    // The note's text of [from, to) of the document; without `withPending`, what the document itself holds there.
    QString noteTextBetween(int from, int to, bool withPending = true) const;
    void updateFocus();
    void updateAction();
    bool editorHasFocus() const;
    void writeEditorText(const QString& text);
    QTextDocument* document() const;
    // Positions in the document and in the note's text.
    qsizetype textPosition(int documentPosition) const;
    int documentPosition(qsizetype textPosition) const;
    // Inserts text at the cursor as the note's text: its breaks are breaks, its long lines are cut for display.
    void insertText(QTextCursor& cursor, const QString& text);
    // The same inside an edit the caller makes.
    void insertParagraphs(QTextCursor& cursor, QStringView text);
    // Cuts the paragraphs of [from, to] of the document that have grown longer than a piece.
    void cutLongParagraphs(int from, int to);
    // After an edit the item made itself: paragraphs it started are line feeds, whatever format they took over.
    void settleEdit();
    void paste();
    // A paste too long to lay out in one turn: the store gets the whole note at once, the item the text in parts.
    void pasteInParts(const QString& text);
    void replayHeldInput();
    bool copySelection(bool cut);
    bool deleteAcrossCut(bool backward);
    // Typing or deleting that would leave a paragraph longer than a piece, or join paragraphs, done here as one undo
    // step with the cuts it needs; false when the item's own edit needs none.
    bool replaceInOneStep(const QString& text);
    void noteContentsChange(int position, int removed, int added);
    // Marks the paragraphs (by number) that follow a cut (0) or a break other than a line feed.
    void markParagraphs(const QList<std::pair<int, char16_t>>& marks);
    // A text that went in parts is all in.
    void allWrittenIn();
    void endOwnEdit();
    void reportEdit();
    void reportText(const QString& text);

    QPointer<QQuickItem> m_editor;
    QString m_text;
    QString m_focusRequest;
    QString m_actionID;
    QString m_actionMarker;
    bool m_complete = false;
    bool m_writing = false;
    bool m_heldBack = false;
    // A focus request will put the caret at the end of the text.
    bool m_caretToEnd = false;
    bool m_caretToEndWhenWritten = false;
    bool m_focusPending = false;
    // The form of a long note held back from a newly made item.
    DocumentTextOnWorker m_form;
    // A long text going into a newly made item in parts, its end first: the item holds `shown` up to `gap` and from
    // `writtenFrom` on.
    struct PartialWrite {
        QString shown;
        // What starts each paragraph of `shown` after the first: 0 for a display cut, else the break it follows.
        QList<char16_t> separators;
        qsizetype writtenFrom = 0;
        qsizetype gap = 0;
        // The number of the paragraph at `writtenFrom`.
        int firstParagraph = 0;
        // Where the last part left the view.
        bool viewSet = false;
        qreal viewContentY = 0;
        // The number of the paragraph at `gap`.
        int headParagraphs = 0;
        // Where the text written first starts, and the number of its paragraph: the user's edits lie after it.
        qsizetype tailFrom = 0;
        int tailParagraph = 0;
        // The user has changed the text since it began going in.
        bool edited = false;
    };
    std::optional<PartialWrite> m_partial;
    // When its parts go in.
    PartPacing m_pacing;
    bool m_editing = false;
    bool m_selectionCheckQueued = false;
    QPointer<NoteClipboard> m_clipboard;
    // Undo or redo under way: the document brings back what it had, marks included.
    bool m_replaying = false;
    // An edit made here, marks set as they should be.
    bool m_ownEdit = false;
    bool m_changedInOwnEdit = false;
    std::optional<QList<std::pair<int, char16_t>>> m_pendingMarks;
    // The part of the document the item's own edits changed since the last report.
    ChangedStretch m_itemEdit;
    // The part of the document changed in any way since the store was last told or gave the text; the store is told
    // the text anew from that part and the rest of what it was last told. Unless the item may hold something else
    // (a text going in that the store already has, one the store gave that was not written in): then the whole.
    ChangedStretch m_unreported;
    bool m_reportWhole = true;
    // The item's text changed by writing in what the store already has, in parts not all in yet.
    bool m_writtenSinceReport = false;
    // The last text reported to or received from the store.
    QString m_lastSynced;
    // The item holds `m_lastSynced`, or the user's edits made since it was received.
    bool m_inSync = false;
    PasteInParts m_paste;
    // Input that came while a paste was going in, for after it.
    std::vector<std::unique_ptr<QEvent>> m_heldInput;
    std::unique_ptr<ViewportDrawing> m_viewportDrawing;
    QString m_lastFocusRequest;
    QString m_lastActionID;
};
