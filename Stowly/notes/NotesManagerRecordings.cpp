#include "notes/NotesManager.h"

#include "base/RecordCoding.h"
#include "base/UnreadableValue.h"
#include "dictation/TranscriptFormatter.h"
#include "notes/NoteDates.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// The notes store's part in recordings: the words of a recording under way kept as it runs, its audio kept when the
// process ends before it is decoded, and what a start finds of either.

void NotesManager::finishInterruptedRecording() {
    if (m_defaults.contains(recoveringKey) && !QJsonDocument::fromJson(m_defaults.dataValue(recoveringKey)).isArray()) {
        keepUnreadableValue(m_defaults, unreadableRecordingKey, m_defaults.value(recoveringKey));
        m_defaults.remove(recoveringKey);
    }
    if (!m_defaults.contains(recordingKey))
        return;
    // Whatever becomes of it, the kept value goes with the start-up's write of the archive.
    m_keptRecordingDone = true;
    const auto kept = decodeKeptRecording(m_defaults.dataValue(recordingKey));
    if (!kept) {
        keepUnreadableValue(m_defaults, unreadableRecordingKey, m_defaults.value(recordingKey));
        return;
    }
    // Formatted as the recorder formats a finished recording.
    const FormattedTranscript formatted =
        formatTranscript(kept->transcript, kept->kind == NoteRecordingKind::voiceNote);
    attachRecordingTranscript(kept->noteID, formatted.raw, formatted.formatted);
    if (!kept->hasAudio())
        return;
    // The words so far are on the note; its audio not yet decoded waits, apart from the slot of the recording under
    // way, so that a recording made meanwhile cannot take its place. On the disk before the slot is let go.
    QList<QByteArray> records = recoveringRecords();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const QByteArray& r) {
                                     const auto other = decodeKeptRecording(r);
                                     return other && other->noteID == kept->noteID;
                                 }),
                  records.end());
    records.append(m_defaults.dataValue(recordingKey));
    setRecovering(records);
    m_defaults.sync();
}

QList<QByteArray> NotesManager::recoveringRecords() const {
    QList<QByteArray> records;
    const QJsonArray array = QJsonDocument::fromJson(m_defaults.dataValue(recoveringKey)).array();
    for (const QJsonValue& record : array)
        records.append(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact));
    return records;
}

void NotesManager::setRecovering(const QList<QByteArray>& records) {
    if (records.isEmpty()) {
        m_defaults.remove(recoveringKey);
        return;
    }
    m_defaults.setValue(recoveringKey, QByteArray('[' + records.join(',') + ']'));
}

QList<InterruptedRecording> NotesManager::recordingsToRecover() const {
    QList<InterruptedRecording> recordings;
    for (const QByteArray& record : recoveringRecords()) {
        if (const auto kept = decodeKeptRecording(record))
            recordings.append({kept->noteID, kept->kind, kept->sides});
    }
    return recordings;
}

std::optional<AudioClip> NotesManager::keptRecordingAudio(const KeptPiece& piece, QString* keptAsideAt) {
    if (keptAsideAt)
        keptAsideAt->clear();
    if (piece.audioFile) {
        if (auto clip = piece.audioFile->read(m_recordingAudioFolder))
            return clip;
        // Left as it is, under a name no start reads or removes.
        const QString path = QDir(m_recordingAudioFolder).filePath(piece.audioFile->name);
        const QString aside = path + QStringLiteral(".unreadable");
        if (QFile::exists(path) && !QFile::exists(aside) && QFile::rename(path, aside) && keptAsideAt)
            *keptAsideAt = QDir::toNativeSeparators(aside);
        return std::nullopt;
    }
    auto clip = AudioClip::decoded(m_defaults.dataValue(piece.audioKey));
    if (clip)
        return clip;
    const QString aside = keepUnreadableValue(m_defaults, unreadableRecordingKey, m_defaults.value(piece.audioKey));
    if (keptAsideAt)
        *keptAsideAt = aside;
    m_defaults.remove(piece.audioKey);
    m_defaults.sync();
    return std::nullopt;
}

void NotesManager::forgetKeptAudio(const KeptSides& sides) {
    for (const QString& key : audioKeysOf(sides))
        m_defaults.remove(key);
    if (m_recordingAudioFolder.isEmpty())
        return;
    for (const QString& name : audioFilesOf(sides)) {
        if (HeardAudioFile::isFileName(name))
            QFile::remove(QDir(m_recordingAudioFolder).filePath(name));
    }
}

void NotesManager::removeStrayRecordingAudio() {
    if (m_recordingAudioFolder.isEmpty())
        return;
    QStringList named;
    for (const InterruptedRecording& recording : recordingsToRecover())
        named.append(audioFilesOf(recording.sides));
    if (const auto kept = decodeKeptRecording(m_defaults.dataValue(recordingKey)))
        named.append(audioFilesOf(kept->sides));
    const QDir folder(m_recordingAudioFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (HeardAudioFile::isFileName(name) && !named.contains(name))
            QFile::remove(folder.filePath(name));
    }
}

void NotesManager::finishRecoveredRecording(const QUuid& noteID, const QString& transcript) {
    platform::checkMainThread("NotesManager::finishRecoveredRecording");
    QList<QByteArray> records = recoveringRecords();
    std::optional<KeptRecording> kept;
    for (qsizetype i = 0; i < records.size(); ++i) {
        kept = decodeKeptRecording(records[i]);
        if (kept && kept->noteID == noteID) {
            records.removeAt(i);
            break;
        }
        kept.reset();
    }
    if (!kept)
        return;
    const FormattedTranscript formatted = formatTranscript(transcript, kept->kind == NoteRecordingKind::voiceNote);
    const qsizetype i = indexOf(noteID);
    if (i >= 0 && m_notes.at(i).rawTranscript) {
        attachRecordingTranscript(noteID, formatted.raw, formatted.formatted);
    } else if (i >= 0) {
        // Edited since the start: the user's text stays as it is, and the words follow it.
        NoteDocument note = m_notes.at(i);
        note.body = joinedWithBlankLine(note.body, formatted.formatted.trimmed());
        note.modifiedAt = now();
        setNote(i, note);
    }
    if (m_pendingSave)
        save();
    setRecovering(records);
    forgetKeptAudio(kept->sides);
    m_defaults.sync();
}

QUuid NotesManager::createRecordingNote(NoteRecordingKind kind) {
    const QString label = kind == NoteRecordingKind::meeting ? QStringLiteral("Meeting") : QStringLiteral("Voice Note");
    return createNote(label + QStringLiteral(" \u2014 ") + NoteDates::abbreviatedDateTime(m_clock.now()));
}

void NotesManager::attachRecordingTranscript(const QUuid& noteID, const QString& raw, const QString& polished) {
    const qsizetype i = indexOf(noteID);
    if (m_keptRecording == noteID) {
        m_keptRecordingDone = !m_keptRecordingHasAudio;
        // Without its note the kept transcript has nowhere to go, and no write of the archive may follow soon.
        if (i < 0 && !m_starting) {
            if (m_keptRecordingHasAudio) {
                if (const auto kept = decodeKeptRecording(m_defaults.dataValue(recordingKey)))
                    forgetKeptAudio(kept->sides);
            }
            m_defaults.remove(recordingKey);
            m_keptRecording.reset();
            m_keptRecordingDone = false;
            m_keptRecordingHasAudio = false;
        }
    }
    if (i < 0)
        return;
    NoteDocument note = m_notes.at(i);
    const QString heading = recordingHeadingLine(note.body);
    note.rawTranscript = raw.trimmed();
    note.polishedTranscript = polished.trimmed();
    note.isShowingRawTranscript = false;
    note.body = joinedWithBlankLine(heading, *note.polishedTranscript);
    note.modifiedAt = now();
    setNote(i, note);
    setSelectedID(noteID);
}

void NotesManager::keepRecordingAudio(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript,
                                      const KeptSides& sides) {
    platform::checkMainThread("NotesManager::keepRecordingAudio");
    // A piece's audio is in its file already, written as it was heard: only its last fraction of a second is written
    // and synced now, before the record names it. Audio that is not in a file (none could be written) goes into the
    // store beside the record, in one write with it, waited for once: a record never names audio that is not there.
    KeptSides named = sides;
    QList<platform::UserDefaults::Change> changes;
    for (qsizetype s = 0; s < named.size(); ++s) {
        for (qsizetype p = 0; p < named[s].size(); ++p) {
            KeptPiece& piece = named[s][p];
            piece.audioKey.clear();
            piece.audioFile.reset();
            if (!piece.hasAudio())
                continue;
            piece.audioFile = piece.audio->keep();
            if (piece.audioFile)
                continue;
            piece.audioKey = QStringLiteral("%1.%2.%3.%4").arg(recordingAudioKey, uuidString(noteID)).arg(s).arg(p);
            changes.append({piece.audioKey, piece.audio->clip().encoded()});
        }
    }
    changes.append({recordingKey, encodeKeptRecording(noteID, kind, transcript, named)});
    m_defaults.changeValuesSyncedLater(changes);
    m_defaults.sync();
    m_keptRecording = noteID;
    m_keptRecordingDone = false;
    m_keptRecordingHasAudio = true;
}

void NotesManager::keepRecordingTranscript(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript) {
    platform::checkMainThread("NotesManager::keepRecordingTranscript");
    // Kept with its audio already: that holds these words and more.
    if (m_keptRecordingHasAudio && m_keptRecording == noteID)
        return;
    m_keptRecording = noteID;
    m_keptRecordingDone = false;
    m_keptRecordingHasAudio = false;
    // Kept again every few seconds for as long as the recording runs: the wait for the disk is not the caller's.
    m_defaults.setValueSyncedLater(recordingKey, encodeKeptRecording(noteID, kind, transcript));
}
