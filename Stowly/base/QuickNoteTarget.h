#pragma once

#include <QString>
#include <QUuid>

// Where characters typed into the panel end up, as the panel's shared state sees it: the notes.
class QuickNoteTarget {
public:
    virtual ~QuickNoteTarget() = default;

    virtual bool hasNote(const QUuid& id) const = 0;
    // A new note with that body; returns its id.
    virtual QUuid createNote(const QString& body) = 0;
    // Appends exactly the characters to the note's body, stamps it modified at `modifiedAt` (reference seconds) and
    // selects it; nothing when no note has the id.
    virtual void appendToNote(const QUuid& id, const QString& characters, double modifiedAt) = 0;
};
