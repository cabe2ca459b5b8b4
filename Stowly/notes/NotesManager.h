#pragma once

#include "base/QuickNoteTarget.h"
#include "notes/NoteDocument.h"
#include "notes/NotesListModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace platform {
class Clock;
class UserDefaults;
} // namespace platform

// What a recording captures; it names the note made for the recording.
enum class NoteRecordingKind { voiceNote, meeting };

// The one notes store: every note, newest created first, and the selected one, kept as JSON in the user defaults.
//
// Every change is stored, but typing changes a note on every key and the archive holds every note, so writes are
// coalesced: pending changes are written once no change has come for `saveDelay` seconds, or `maxSaveDelay` after
// the first of them while changes keep coming, and at quit. Writing in the pauses of typing keeps a large
// archive's write away from the keys. Each note's JSON is kept between writes and re-encoded only when that note
// changes, so a write joins ready pieces instead of encoding the whole archive.
// A main-thread object: every change comes from the main thread (checked).
class NotesManager : public QObject, public QuickNoteTarget {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    Q_PROPERTY(QString selectedID READ selectedIDString NOTIFY selectedIDChanged)
    Q_PROPERTY(NotesListModel* notes READ model CONSTANT)
public:
    static inline const QString archiveKey = QStringLiteral("stowly.notes.v3");
    static inline const QString legacyKey = QStringLiteral("stowly.notes.v2");
    // Where an archive that cannot be read in full is kept, as it was stored, before the start-up overwrites it; later
    // copies get ".2", ".3"...
    static inline const QString unreadableArchiveKey = QStringLiteral("stowly.notes.v3.unreadable");
    // What a recording under way has heard so far (see keepRecordingTranscript), and where such a value that cannot
    // be read is kept.
    static inline const QString recordingKey = QStringLiteral("stowly.notes.v3.recording");
    static inline const QString unreadableRecordingKey = QStringLiteral("stowly.notes.v3.recording.unreadable");
    // A legacy nesting level beyond this is taken as this; a corrupt level must not build a huge body.
    static constexpr qint64 maxLegacyIndent = 16;
    // A change is on the disk at most this long after typing pauses, well within the two seconds after the last
    // change that must survive a kill.
    static constexpr double saveDelay = 0.5;
    // What steady typing without a pause can lose at most.
    static constexpr double maxSaveDelay = 2.0;

    NotesManager(platform::UserDefaults& defaults, platform::Clock& clock, QObject* parent = nullptr);
    // Writes a pending change.
    ~NotesManager() override;

    const QList<NoteDocument>& notes() const { return m_notes; }
    // Replaces one note in place (index from indexOf) and stores the change; out of range does nothing.
    void setNote(qsizetype index, const NoteDocument& note);
    // The first note with that id, or -1.
    qsizetype indexOf(const QUuid& id) const;

    std::optional<QUuid> selectedID() const { return m_selectedID; }
    // Stores the selection; observers hear of it only when it differs.
    void setSelectedID(std::optional<QUuid> id);
    std::optional<NoteDocument> selectedNote() const;

    bool hasNote(const QUuid& id) const override { return indexOf(id) >= 0; }
    QUuid createNote(const QString& body) override;
    void appendToNote(const QUuid& id, const QString& characters, double modifiedAt) override;
    void select(const QUuid& id);
    void updateBody(const QString& text, const QUuid& id);
    void toggleTranscriptVersion(const QUuid& id);
    // Returns the note selected afterwards: always the first one.
    QUuid deleteNote(const QUuid& id);
    QUuid createRecordingNote(NoteRecordingKind kind);
    void attachRecordingTranscript(const QUuid& noteID, const QString& raw, const QString& polished);
    // A recording under way keeps the transcript it has so far under `recordingKey`, a value of its own stored at
    // once (on the disk a moment later), so that a crash, a kill or a power cut costs only the words heard since, and
    // keeping it costs as much in a large store as in a small one. The note itself, and every view of it, stays as it
    // is until the recording ends and its transcript is attached; the kept value goes with the next write of the
    // archive after that. A start that finds one finishes the recording on its note as the end of the recording would
    // have: the transcript formatted (smartly for a voice note) and attached.
    void keepRecordingTranscript(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript);

    // Writes the whole archive now.
    void save();
    bool hasPendingSave() const { return m_pendingSave; }

    NotesListModel* model() { return &m_model; }

    // The archive as stored: {"notes":[...],"selectedID":"..."}, compact, keys in field order.
    QByteArray encodedArchive() const;

    // What the start-up could not read of the stored archive: how many notes (-1 when the archive as a whole was
    // unreadable), and the key under which the stored value was kept; 0 and empty when everything was read.
    int unreadableNoteCount() const { return m_unreadableNotes; }
    QString unreadableArchiveKeptAt() const { return m_unreadableArchiveKey; }

signals:
    void selectedIDChanged();
    // Any change of the list: a note added, removed or changed in place.
    void notesChanged();

private:
    void loadOrMigrate();
    void finishInterruptedRecording();
    QString keepUnreadableArchive(const QVariant& value);
    QString migratedLegacyBody() const;
    NoteDocument makeNote(const QString& body) const;
    void insertNote(qsizetype index, const NoteDocument& note);
    void removeNoteAt(qsizetype index);
    void noteStoreChanged();
    void scheduleWrite(double seconds);
    void writeIfDue();
    double now() const;
    QString selectedIDString() const;

    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    QList<NoteDocument> m_notes;
    // The JSON of each note, parallel to m_notes; empty until needed after a change.
    mutable std::vector<QByteArray> m_encoded;
    std::optional<QUuid> m_selectedID;
    NotesListModel m_model;
    bool m_starting = true;
    bool m_pendingSave = false;
    bool m_writeScheduled = false;
    QDateTime m_firstPendingChange;
    QDateTime m_lastChange;
    // The note whose recording's transcript is kept under recordingKey, and whether that transcript is on the note
    // now (or the note is gone), so that the kept value goes once the archive is written.
    std::optional<QUuid> m_keptRecording;
    bool m_keptRecordingDone = false;
    int m_unreadableNotes = 0;
    QString m_unreadableArchiveKey;
};
