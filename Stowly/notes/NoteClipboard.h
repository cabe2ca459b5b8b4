#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QTextDocument;
namespace platform {
class Pasteboard;
}

// The note editor's clipboard and primary selection, through the pasteboard seam: the text a paste puts in, the text
// a copy offers, and the primary selection offered as the note's text rather than as the editor shows it.
class NoteClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the note clipboard.")
public:
    explicit NoteClipboard(platform::Pasteboard& pasteboard, QObject* parent = nullptr);

    // The clipboard's plain text; empty when it offers none.
    QString text() const;
    void copy(const QString& text);

    // The editor offers its selection [start, end) of `document` as the primary selection as it shows it: display
    // cuts and every break as line feeds, no-break spaces as spaces. What this process still offers in that form is
    // offered as `noteText()` instead; a selection another program took since, or that the editor offers otherwise,
    // is left alone.
    void offerSelectionAsNoteText(const QTextDocument& document, int start, int end,
                                  const std::function<QString()>& noteText);

private:
    platform::Pasteboard& m_pasteboard;
};
