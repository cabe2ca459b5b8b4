#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>

#include <functional>

class QTextDocument;

// Puts a long pasted text into a document a part per turn of the event loop, from its start on, so that no turn lays
// out more than about a frame's worth of it however long the text: a megabyte at once froze the program for seconds.
// The parts together are one step to undo, with the selection they replaced.
class PasteInParts : public QObject {
    Q_OBJECT
public:
    // A shorter text goes in at once.
    static constexpr qsizetype longestAtOnce = 16384;
    // The first part; the later ones take about `partMs` each, whatever the script costs to lay out.
    static constexpr qsizetype firstPart = 4096;
    static constexpr double partMs = 16;

    // Puts a stretch of the text in at the cursor, in the document's form.
    using Insert = std::function<void(QTextCursor&, QStringView)>;
    // Runs one part's whole edit, so that the owner can tell it from the user's own edits.
    using Write = std::function<void(const std::function<void()>&)>;
    PasteInParts(Insert insert, Write write, QObject* parent = nullptr);

    // Replaces [from, to) of the document with `text`: the first part now, the others on later turns.
    void start(QTextDocument& document, int from, int to, const QString& text);
    bool active() const { return !m_text.isEmpty(); }
    // The rest of the text goes in now.
    void finish();
    // What has not gone in yet is dropped (the document is going away).
    void cancel();

signals:
    // A part went in; `end` is the document position after it, where the caret goes.
    void partWritten(int end);
    void finished();

private:
    void writePart(qsizetype units, bool first = false);
    void schedule();

    Insert m_insert;
    Write m_write;
    QPointer<QTextDocument> m_document;
    QTextCursor m_cursor;
    QString m_text;
    qsizetype m_written = 0;
    qsizetype m_partUnits = firstPart;
    quint64 m_generation = 0;
};
