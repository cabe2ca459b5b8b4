/*
 * Turns the notes store's record of a recording under way into compact JSON and back, and lists
 * the audio that a record's pieces name. encodeKeptRecording writes the JSON by hand with
 * NoteJson::appendString, naming each piece's audio only by its store key and its file
 * description; the in-memory audio pointer is never written. decodeKeptRecording parses with
 * QJsonDocument and, through decodeSides, rejects the whole record when any field or piece has the
 * wrong type, so a record is read whole or not at all.
 */
#include "notes/KeptRecording.h"

#include "base/RecordCoding.h"
#include "notes/NoteDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString meetingKindName = QStringLiteral("meeting");
const QString voiceNoteKindName = QStringLiteral("voiceNote");

// A missing "sides" reads as no sides, matching what encodeKeptRecording leaves out; a value that
// is present but not a list of lists fails the record.
std::optional<KeptSides> decodeSides(const QJsonValue& value) {
    KeptSides sides;
    if (value.isUndefined())
        return sides;
    if (!value.isArray())
        return std::nullopt;
    for (const QJsonValue& side : value.toArray()) {
        if (!side.isArray())
            return std::nullopt;
        QList<KeptPiece> pieces;
        for (const QJsonValue& piece : side.toArray()) {
            // A piece that is not an object reads as an empty object, whose missing "text" then
            // fails the record.
            const QJsonObject object = piece.toObject();
            const QJsonValue text = object.value(QLatin1String("text"));
            const QJsonValue audio = object.value(QLatin1String("audio"));
            const QJsonValue file = object.value(QLatin1String("audioFile"));
            if (!text.isString() || !(audio.isUndefined() || audio.isString()) ||
                !(file.isUndefined() || file.isString()))
                return std::nullopt;
            // A missing "audio" gives an empty key, which hasAudio and audioKeysOf treat as no
            // stored audio.
            KeptPiece kept{text.toString(), nullptr, audio.toString(), std::nullopt};
            if (file.isString()) {
                const QJsonValue samples = object.value(QLatin1String("samples"));
                const QJsonValue sum = object.value(QLatin1String("sum"));
                // Guards the casts below: samples must not be negative and sum must fit in 32
                // bits, so 4294967295 passes and 4294967296 fails.
                if (!samples.isDouble() || !sum.isDouble() || samples.toDouble() < 0 || sum.toDouble() < 0 ||
                    sum.toDouble() > 4294967295.0)
                    return std::nullopt;
                kept.audioFile =
                    HeardAudioFile{file.toString(), quint64(samples.toInteger()), quint32(sum.toInteger())};
            }
            pieces.append(kept);
        }
        sides.append(pieces);
    }
    return sides;
}

} // namespace

// False for no sides or for pieces with text only; true as soon as one piece on any side has
// audio.
bool hasUndecodedAudio(const KeptSides& sides) {
    return std::any_of(sides.begin(), sides.end(), [](const QList<KeptPiece>& side) {
        return std::any_of(side.begin(), side.end(), [](const KeptPiece& p) { return p.hasAudio(); });
    });
}

QByteArray encodeKeptRecording(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript,
                               const KeptSides& sides) {
    QByteArray out;
    // The extra 120 bytes cover the fixed keys and the 36-character UUID; pieces grow the buffer
    // as they are appended.
    out.reserve(transcript.size() + 120);
    out.append("{\"noteID\":\"");
    out.append(uuidString(noteID).toLatin1());
    out.append("\",\"kind\":");
    NoteJson::appendString(out, kind == NoteRecordingKind::meeting ? meetingKindName : voiceNoteKindName);
    out.append(",\"transcript\":");
    NoteJson::appendString(out, transcript);
    // With no sides the key is left out entirely, and decodeSides reads its absence back as empty
    // sides.
    if (!sides.isEmpty()) {
        out.append(",\"sides\":[");
        for (qsizetype s = 0; s < sides.size(); ++s) {
            // Each side but the first is preceded by a comma; pieces below follow the same rule.
            out.append(s > 0 ? ",[" : "[");
            for (qsizetype p = 0; p < sides[s].size(); ++p) {
                out.append(p > 0 ? ",{\"text\":" : "{\"text\":");
                NoteJson::appendString(out, sides[s][p].text);
                if (!sides[s][p].audioKey.isEmpty()) {
                    out.append(",\"audio\":");
                    NoteJson::appendString(out, sides[s][p].audioKey);
                }
                if (const auto& file = sides[s][p].audioFile) {
                    out.append(",\"audioFile\":");
                    NoteJson::appendString(out, file->name);
                    out.append(",\"samples\":" + QByteArray::number(file->samples));
                    out.append(",\"sum\":" + QByteArray::number(file->sum));
                }
                out.append('}');
            }
            out.append(']');
        }
        out.append(']');
    }
    out.append('}');
    return out;
}

std::optional<KeptRecording> decodeKeptRecording(const QByteArray& data) {
    QJsonParseError error;
    // A document whose top is an array parses without error but gives an empty object, which then
    // fails the noteID check.
    const QJsonObject object = QJsonDocument::fromJson(data, &error).object();
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const auto noteID = NoteJson::uuid(object.value(QLatin1String("noteID")));
    const QString kind = object.value(QLatin1String("kind")).toString();
    const QJsonValue transcript = object.value(QLatin1String("transcript"));
    const auto sides = decodeSides(object.value(QLatin1String("sides")));
    // A kind other than the two names written by encodeKeptRecording fails the record rather than
    // falling back to a voice note.
    if (!noteID || !transcript.isString() || (kind != meetingKindName && kind != voiceNoteKindName) || !sides)
        return std::nullopt;
    return KeptRecording{*noteID, kind == meetingKindName ? NoteRecordingKind::meeting : NoteRecordingKind::voiceNote,
                         transcript.toString(), *sides};
}

QStringList audioKeysOf(const KeptSides& sides) {
    QStringList keys;
    for (const QList<KeptPiece>& side : sides) {
        for (const KeptPiece& piece : side) {
            // Empty keys are skipped; keys come in side order, then piece order.
            if (!piece.audioKey.isEmpty())
                keys.append(piece.audioKey);
        }
    }
    return keys;
}

QStringList audioFilesOf(const KeptSides& sides) {
    QStringList names;
    for (const QList<KeptPiece>& side : sides) {
        for (const KeptPiece& piece : side) {
            // Only pieces with a file description contribute, in side order, then piece order.
            if (piece.audioFile)
                names.append(piece.audioFile->name);
        }
    }
    return names;
}
