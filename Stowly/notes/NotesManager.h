#pragma once

#include "base/QuickNoteTarget.h"
#include "notes/KeptRecording.h"
#include "notes/NoteDocument.h"
#include "notes/NotesListModel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace platform {
class Clock;
class UserDefaults;
} // namespace platform

// The one notes store: every note, newest created first, and the selected one, kept in the user defaults.
//
// Each note is a value of its own (its JSON under noteKey(id)), beside the list's order (orderKey) and the selection
// (selectionKey), so that a write carries only what changed: a key typed in one note of ten thousand writes that one
// note, never the whole store. The values of one write reach the store together. A store kept as one archive under
// archiveKey, as earlier versions kept it, is read and taken over at the first write, which removes the archive.
//
// Typing changes a note on every key, so writes are coalesced: pending changes are written once no change has come
// for `saveDelay` seconds, or `maxSaveDelay` after the first of them while changes keep coming, and at quit. A
// write is committed at once (a crash or a kill keeps it) and reaches the disk itself a moment later, on a thread of
// the store, so the keys never wait for the disk.
// A main-thread object: every change comes from the main thread (checked).
class NotesManager : public QObject, public QuickNoteTarget {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    Q_PROPERTY(QString selectedID READ selectedIDString NOTIFY selectedIDChanged)
    Q_PROPERTY(NotesListModel* notes READ model CONSTANT)
public:
    // The single archive of earlier versions: read at start, removed by the first write, which stores its notes one
    // by one.
    static inline const QString archiveKey = QStringLiteral("stowly.notes.v3");
    // The list's order, as a JSON array of the notes' ids; the selected note's id; each note under its own key.
    static inline const QString orderKey = QStringLiteral("stowly.notes.v3.order");
    static inline const QString selectionKey = QStringLiteral("stowly.notes.v3.selectedID");
    static inline const QString noteKeyPrefix = QStringLiteral("stowly.notes.v3.note.");
    static QString noteKey(const QUuid& id);
    static inline const QString legacyKey = QStringLiteral("stowly.notes.v2");
    // Where an archive or a note that cannot be read in full is kept, as it was stored, before a write replaces it;
    // later copies get ".2", ".3"...
    static inline const QString unreadableArchiveKey = QStringLiteral("stowly.notes.v3.unreadable");
    // What a recording under way has heard so far (see keepRecordingTranscript), and where such a value that cannot
    // be read is kept.
    static inline const QString recordingKey = QStringLiteral("stowly.notes.v3.recording");
    static inline const QString unreadableRecordingKey = QStringLiteral("stowly.notes.v3.recording.unreadable");
    // Recordings whose audio is still to be decoded after a start (see keepRecordingAudio), and the prefix of the
    // keys their audio is kept under.
    static inline const QString recoveringKey = QStringLiteral("stowly.notes.v3.recording.recovering");
    static inline const QString recordingAudioKey = QStringLiteral("stowly.notes.v3.recording.audio");
    // A legacy nesting level beyond this is taken as this; a corrupt level must not build a huge body.
    static constexpr qint64 maxLegacyIndent = 16;
    // A change is stored at most this long after typing pauses, well within the two seconds after the last change
    // that must survive a kill.
    static constexpr double saveDelay = 0.5;
    // What steady typing without a pause can lose at most, with room left within two seconds for a timer that a busy
    // machine runs late.
    static constexpr double maxSaveDelay = 1.5;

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
    // When the process ends before the recogniser has decoded all it heard: keeps the transcript so far as above,
    // with its pieces and, beside them, the audio of those not decoded to the end, each under a key of its own, on
    // the disk before this returns. The transcript attached to the note afterwards leaves them kept: the next start
    // hands them to recordingsToRecover() until finishRecoveredRecording() has stored the whole transcript. Later
    // keeps of the same recording's transcript change nothing.
    void keepRecordingAudio(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript,
                            const KeptSides& sides);
    // What the start found of recordings whose audio is still to be decoded, oldest first.
    QList<InterruptedRecording> recordingsToRecover() const;
    // The audio kept for `piece` (in its file or under its key). None when it cannot be read: it is then kept
    // aside, where `keptAsideAt` says (empty when there was nothing to keep), and no longer read.
    std::optional<AudioClip> keptRecordingAudio(const KeptPiece& piece, QString* keptAsideAt = nullptr);
    // Where recordings write the audio they hear until it is decoded (see HeardAudio), and where the audio of a
    // recording kept at the end of a process waits for the next start; empty (the default) when audio is held in
    // memory and kept in the store instead.
    void setRecordingAudioFolder(const QString& folder) { m_recordingAudioFolder = folder; }
    const QString& recordingAudioFolder() const { return m_recordingAudioFolder; }
    // Removes the audio files in that folder that no kept recording names: those of recordings that ended without
    // keeping them, or whose process was killed. For a start, before anything records.
    void removeStrayRecordingAudio();
    // Stores `transcript`, the whole of the interrupted recording's words, on its note (formatted as the end of the
    // recording formats it), writes the notes, and only then lets the recording's kept words and audio go. A note
    // edited since the start keeps its text and gets the words after it.
    void finishRecoveredRecording(const QUuid& noteID, const QString& transcript);
    QString storeLocation() const;

    // Writes every pending change now.
    void save();
    bool hasPendingSave() const { return m_pendingSave; }

    NotesListModel* model() { return &m_model; }

    // What the start-up could not read of the stored notes: how many notes (-1 when the archive as a whole was
    // unreadable), and the key under which the (first) stored value was kept; 0 and empty when everything was read.
    int unreadableNoteCount() const { return m_unreadableNotes; }
    QString unreadableArchiveKeptAt() const { return m_unreadableArchiveKey; }

signals:
    void selectedIDChanged();
    // Any change of the list: a note added, removed or changed in place.
    void notesChanged();

private:
    void loadOrMigrate();
    // The notes kept one by one, in their order; notes that the order does not name follow, newest created first.
    QList<NoteDocument> loadNoteRows();
    void markChanged(const QUuid& id);
    void finishInterruptedRecording();
    void setRecovering(const QList<QByteArray>& records);
    QList<QByteArray> recoveringRecords() const;
    // Removes the audio a kept recording names, keys and files.
    void forgetKeptAudio(const KeptSides& sides);
    QString keepUnreadableArchive(const QVariant& value);
    QString migratedLegacyBody() const;
    NoteDocument makeNote(const QString& body) const;
    void insertNote(qsizetype index, const NoteDocument& note);
    void removeNoteAt(qsizetype index);
    void noteStoreChanged();
    void scheduleWrite(double seconds);
    void writeIfDue();
    // Encodes the changed notes too long to encode on the main thread on a worker; the timed write follows once they
    // are encoded. False when there are none.
    bool encodeLongNotesAside();
    // `asEncoded`: a note encoded aside goes in as it was then (a note changed since is written again next time).
    void write(bool asEncoded);
    double now() const;
    QString selectedIDString() const;

    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    QList<NoteDocument> m_notes;
    std::optional<QUuid> m_selectedID;
    // What the next write carries: the notes whose value is written again (or removed, when no note has the id any
    // more), the order, the selection, and the removal of an archive of earlier versions.
    QSet<QUuid> m_changedNotes;
    bool m_orderChanged = false;
    bool m_selectionChanged = false;
    bool m_archiveTaken = false;
    // Stored note values that go with the next write: unreadable ones (kept aside first), and any under a key that
    // is not their note's.
    QStringList m_staleRows;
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
    // The kept recording has audio still to be decoded: attaching its transcript does not let it go.
    bool m_keptRecordingHasAudio = false;
    // Notes encoded aside for the next timed write, as they were then, with their values; none once a write is made.
    struct Encoded {
        NoteDocument note;
        QByteArray value;
    };
    QHash<QUuid, Encoded> m_encoded;
    bool m_encoding = false;
    // Moves with every write: an encoding begun before a write is stale after it.
    quint64 m_writes = 0;
    int m_unreadableNotes = 0;
    QString m_unreadableArchiveKey;
    QString m_recordingAudioFolder;
};
