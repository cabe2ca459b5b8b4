#pragma once

#include "notes/HeardAudio.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// What a recording captures; it names the note made for the recording.
enum class NoteRecordingKind { voiceNote, meeting };

// One piece of a recording's text on one side (the microphone's, or a meeting's computer audio), as its recogniser
// delivered it: when the process ended before the recogniser had decoded all of the piece's audio, that audio goes
// with it (when keeping), or where it is kept (when recovering): the file it was written to as it was heard, or the
// key of the store it is kept under (the audio was written there at the end of the process, when it was not in a
// file); its words may be incomplete.
struct KeptPiece {
    QString text;
    std::shared_ptr<const HeardAudio> audio;
    QString audioKey;
    std::optional<HeardAudioFile> audioFile;

    bool hasAudio() const { return audio ? !audio->isEmpty() : !audioKey.isEmpty() || audioFile.has_value(); }
    // Keeps no audio any more: its words stand.
    void dropAudio() {
        audio.reset();
        audioKey.clear();
        audioFile.reset();
    }
};
using KeptSides = QList<QList<KeptPiece>>;
// Whether any piece has audio whose words may be incomplete.
bool hasUndecodedAudio(const KeptSides& sides);

// A recording that ended with audio not yet decoded: its note, its kind, and its pieces, side by side.
struct InterruptedRecording {
    QUuid noteID;
    NoteRecordingKind kind = NoteRecordingKind::voiceNote;
    KeptSides sides;
};

// The record of a recording under way, as the notes store keeps it: {"noteID":"...","kind":"meeting",
// "transcript":"..."}; with audio not yet decoded, also its pieces, a list for each side:
// [[{"text":"...","audio":"<key>"},{"text":"...","audioFile":"<name>","samples":N,"sum":N},...],...].
struct KeptRecording {
    QUuid noteID;
    NoteRecordingKind kind = NoteRecordingKind::voiceNote;
    QString transcript;
    KeptSides sides;

    bool hasAudio() const { return hasUndecodedAudio(sides); }
};

// The record's compact JSON; a piece's audio is named by its key only.
QByteArray encodeKeptRecording(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript,
                               const KeptSides& sides = {});
// None when the value is not such a record.
std::optional<KeptRecording> decodeKeptRecording(const QByteArray& data);
// The audio keys a kept recording names.
QStringList audioKeysOf(const KeptSides& sides);
// The names of the audio files a kept recording names.
QStringList audioFilesOf(const KeptSides& sides);
