#include "notes/NotesManager.h"

#include "dictation/TranscriptFormatter.h"
#include "base/RecordCoding.h"
#include "base/UnreadableValue.h"
#include "notes/NoteDates.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "base/TextRules.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

#include <algorithm>

namespace {

struct Archive {
    QList<NoteDocument> notes;
    std::optional<QUuid> selectedID;
    // Notes that could not be read, and whether the selection could not: the rest of the archive still loads.
    int unreadableNotes = 0;
    bool unreadableSelection = false;
};

// None when the value is not an archive at all (not JSON, not an object, no list of notes).
std::optional<Archive> decodeArchive(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue notes = object.value(QLatin1String("notes"));
    if (!notes.isArray())
        return std::nullopt;
    Archive archive;
    const QJsonArray array = notes.toArray();
    archive.notes.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (auto note = NoteDocument::fromJson(value))
            archive.notes.append(std::move(*note));
        else
            ++archive.unreadableNotes;
    }
    const QJsonValue selected = object.value(QLatin1String("selectedID"));
    if (!selected.isUndefined() && !selected.isNull()) {
        archive.selectedID = NoteJson::uuid(selected);
        archive.unreadableSelection = !archive.selectedID;
    }
    return archive;
}

struct LegacyItem {
    QString text;
    bool done = false;
    qint64 indent = 0;
};

std::optional<QList<LegacyItem>> decodeLegacy(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<LegacyItem> items;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue text = object.value(QLatin1String("text"));
        const QJsonValue done = object.value(QLatin1String("done"));
        const QJsonValue indent = object.value(QLatin1String("indent"));
        if (!NoteJson::uuid(object.value(QLatin1String("id"))) || !text.isString() || !done.isBool() ||
            !indent.isDouble())
            return std::nullopt;
        // A signed 64-bit integer: a fraction or a number beyond that range is the wrong type. toInteger answers its
        // fallback for those, so two different fallbacks tell them apart from a stored integer.
        const qint64 level = indent.toInteger(0);
        if (level != indent.toInteger(1))
            return std::nullopt;
        items.append({text.toString(), done.toBool(), std::clamp<qint64>(level, -1, NotesManager::maxLegacyIndent)});
    }
    return items;
}

// The first line with something other than blanks on it, as it stands; "Recording" when there is none.
QString headingLine(const QString& body) {
    for (const QString& line : TextRules::splitLines(body)) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QStringLiteral("Recording");
}

const QString meetingKindName = QStringLiteral("meeting");
const QString voiceNoteKindName = QStringLiteral("voiceNote");

// The transcript so far of a recording under way: {"noteID":"...","kind":"meeting","transcript":"..."}.
// With audio not yet decoded, also its pieces, a list for each side: [[{"text":"...","audio":"<key>"},...],...].
struct KeptRecording {
    QUuid noteID;
    NoteRecordingKind kind = NoteRecordingKind::voiceNote;
    QString transcript;
    KeptSides sides;

    bool hasAudio() const { return hasUndecodedAudio(sides); }
};

QByteArray encodeKeptRecording(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript,
                               const KeptSides& sides = {}) {
    QByteArray out;
    out.reserve(transcript.size() + 120);
    out.append("{\"noteID\":\"");
    out.append(uuidString(noteID).toLatin1());
    out.append("\",\"kind\":");
    NoteJson::appendString(out, kind == NoteRecordingKind::meeting ? meetingKindName : voiceNoteKindName);
    out.append(",\"transcript\":");
    NoteJson::appendString(out, transcript);
    if (!sides.isEmpty()) {
        out.append(",\"sides\":[");
        for (qsizetype s = 0; s < sides.size(); ++s) {
            out.append(s > 0 ? ",[" : "[");
            for (qsizetype p = 0; p < sides[s].size(); ++p) {
                out.append(p > 0 ? ",{\"text\":" : "{\"text\":");
                NoteJson::appendString(out, sides[s][p].text);
                if (!sides[s][p].audioKey.isEmpty()) {
                    out.append(",\"audio\":");
                    NoteJson::appendString(out, sides[s][p].audioKey);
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
            const QJsonValue text = piece.toObject().value(QLatin1String("text"));
            const QJsonValue audio = piece.toObject().value(QLatin1String("audio"));
            if (!text.isString() || !(audio.isUndefined() || audio.isString()))
                return std::nullopt;
            pieces.append(KeptPiece{text.toString(), nullptr, audio.toString()});
        }
        sides.append(pieces);
    }
    return sides;
}

std::optional<KeptRecording> decodeKeptRecording(const QByteArray& data) {
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(data, &error).object();
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const auto noteID = NoteJson::uuid(object.value(QLatin1String("noteID")));
    const QString kind = object.value(QLatin1String("kind")).toString();
    const QJsonValue transcript = object.value(QLatin1String("transcript"));
    const auto sides = decodeSides(object.value(QLatin1String("sides")));
    if (!noteID || !transcript.isString() || (kind != meetingKindName && kind != voiceNoteKindName) || !sides)
        return std::nullopt;
    return KeptRecording{*noteID, kind == meetingKindName ? NoteRecordingKind::meeting : NoteRecordingKind::voiceNote,
                         transcript.toString(), *sides};
}

// The audio keys a kept recording names.
QStringList audioKeysOf(const KeptSides& sides) {
    QStringList keys;
    for (const QList<KeptPiece>& side : sides) {
        for (const KeptPiece& piece : side) {
            if (!piece.audioKey.isEmpty())
                keys.append(piece.audioKey);
        }
    }
    return keys;
}

QString joinedWithBlankLine(const QString& heading, const QString& text) {
    QStringList parts;
    if (!heading.isEmpty())
        parts.append(heading);
    if (!text.isEmpty())
        parts.append(text);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace

bool hasUndecodedAudio(const KeptSides& sides) {
    return std::any_of(sides.begin(), sides.end(), [](const QList<KeptPiece>& side) {
        return std::any_of(side.begin(), side.end(), [](const KeptPiece& p) { return p.hasAudio(); });
    });
}

NotesManager::NotesManager(platform::UserDefaults& defaults, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_model(m_notes) {
    // The rows follow the list before anyone else hears of a change.
    connect(this, &NotesManager::notesChanged, &m_model, &NotesListModel::sync);
    loadOrMigrate();
    finishInterruptedRecording();
    m_starting = false;
    // The start-up's own write (selection checked, or the first note) goes the coalesced way too, so opening a large
    // store does not also wait for writing it back.
    noteStoreChanged();
    // The last coalesced change must reach the store before the process ends.
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_pendingSave)
                save();
        });
    }
}

NotesManager::~NotesManager() {
    if (m_pendingSave)
        save();
}

QString NotesManager::noteKey(const QUuid& id) {
    return noteKeyPrefix + uuidString(id);
}

void NotesManager::loadOrMigrate() {
    QList<NoteDocument> notes = loadNoteRows();
    std::optional<QUuid> selection = uuidFromString(QString::fromUtf8(m_defaults.dataValue(selectionKey)));
    if (m_defaults.contains(archiveKey)) {
        // Taken over whatever it holds: the next write removes it, what of it cannot be read kept aside first.
        m_archiveTaken = true;
        const QByteArray data = m_defaults.dataValue(archiveKey);
        const auto archive = decodeArchive(data);
        if (!archive || archive->unreadableNotes > 0 || archive->unreadableSelection) {
            const QString keptAt = keepUnreadableArchive(m_defaults.value(archiveKey));
            if (!keptAt.isEmpty()) {
                m_unreadableArchiveKey = keptAt;
                m_unreadableNotes = archive ? m_unreadableNotes + archive->unreadableNotes : -1;
            }
        }
        if (archive && !archive->notes.isEmpty()) {
            // Both are found only when an earlier version ran on this store after it was kept note by note: the
            // archive then holds what was made there. Nothing of either is dropped: the archive's notes come first
            // (a note in both as it was changed last), then the others in their order.
            QHash<QUuid, qsizetype> rowAt;
            for (qsizetype i = 0; i < notes.size(); ++i)
                rowAt.insert(notes.at(i).id, i);
            QList<NoteDocument> merged;
            QSet<QUuid> inArchive;
            for (const NoteDocument& note : archive->notes) {
                const auto row = rowAt.constFind(note.id);
                const bool rowIsLater = row != rowAt.cend() && notes.at(*row).modifiedAt > note.modifiedAt;
                merged.append(rowIsLater ? notes.at(*row) : note);
                inArchive.insert(note.id);
            }
            for (const NoteDocument& note : std::as_const(notes)) {
                if (!inArchive.contains(note.id))
                    merged.append(note);
            }
            notes = std::move(merged);
            if (archive->selectedID)
                selection = archive->selectedID;
            for (const NoteDocument& note : std::as_const(notes))
                m_changedNotes.insert(note.id);
            m_orderChanged = true;
        }
    }
    // Each note is kept under its id, so a note whose id an earlier one has (lookups never reach it) gets an id of
    // its own rather than be written over.
    QSet<QUuid> seen;
    for (NoteDocument& note : notes) {
        if (seen.contains(note.id)) {
            note.id = QUuid::createUuid();
            m_changedNotes.insert(note.id);
            m_orderChanged = true;
        }
        seen.insert(note.id);
    }
    if (!notes.isEmpty()) {
        m_notes = std::move(notes);
        emit notesChanged();
        const bool known = selection && indexOf(*selection) >= 0;
        setSelectedID(known ? *selection : m_notes.first().id);
        return;
    }
    const NoteDocument first = makeNote(migratedLegacyBody());
    insertNote(0, first);
    setSelectedID(first.id);
}

QList<NoteDocument> NotesManager::loadNoteRows() {
    QList<NoteDocument> notes;
    QSet<QString> named;
    const auto readRow = [&](const QString& key) -> std::optional<NoteDocument> {
        const QJsonDocument document = QJsonDocument::fromJson(m_defaults.dataValue(key));
        auto note = document.isObject() ? NoteDocument::fromJson(document.object()) : std::nullopt;
        if (!note) {
            const QString keptAt = keepUnreadableArchive(m_defaults.value(key));
            if (m_unreadableArchiveKey.isEmpty())
                m_unreadableArchiveKey = keptAt;
            if (!keptAt.isEmpty() && m_unreadableNotes >= 0)
                ++m_unreadableNotes;
            m_staleRows.append(key);
            m_orderChanged = true;
            return std::nullopt;
        }
        // A value whose note names another id is kept under that id.
        if (noteKey(note->id) != key) {
            m_staleRows.append(key);
            m_changedNotes.insert(note->id);
        }
        return note;
    };
    if (m_defaults.contains(orderKey)) {
        const QJsonDocument order = QJsonDocument::fromJson(m_defaults.dataValue(orderKey));
        bool readable = order.isArray();
        for (const QJsonValue& value : order.array()) {
            const auto id = NoteJson::uuid(value);
            if (!id) {
                readable = false;
                continue;
            }
            const QString key = noteKey(*id);
            if (named.contains(key) || !m_defaults.contains(key)) {
                m_orderChanged = true;
                continue;
            }
            named.insert(key);
            if (auto note = readRow(key))
                notes.append(std::move(*note));
        }
        // The notes themselves are all still there; only their order is taken from their dates instead.
        if (!readable) {
            keepUnreadableArchive(m_defaults.value(orderKey));
            m_orderChanged = true;
        }
    }
    QList<NoteDocument> unnamed;
    for (const QString& key : m_defaults.keys()) {
        if (!key.startsWith(noteKeyPrefix) || named.contains(key))
            continue;
        m_orderChanged = true;
        if (auto note = readRow(key))
            unnamed.append(std::move(*note));
    }
    std::stable_sort(unnamed.begin(), unnamed.end(),
                     [](const NoteDocument& a, const NoteDocument& b) { return a.createdAt > b.createdAt; });
    notes.append(unnamed);
    return notes;
}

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

std::optional<AudioClip> NotesManager::keptRecordingAudio(const QString& key, QString* keptAsideAt) {
    if (keptAsideAt)
        keptAsideAt->clear();
    auto clip = AudioClip::decoded(m_defaults.dataValue(key));
    if (clip)
        return clip;
    const QString aside = keepUnreadableValue(m_defaults, unreadableRecordingKey, m_defaults.value(key));
    if (keptAsideAt)
        *keptAsideAt = aside;
    m_defaults.remove(key);
    m_defaults.sync();
    return std::nullopt;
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
    for (const QString& key : audioKeysOf(kept->sides))
        m_defaults.remove(key);
    m_defaults.sync();
}

QString NotesManager::storeLocation() const {
    return m_defaults.location();
}

QString NotesManager::keepUnreadableArchive(const QVariant& value) {
    return keepUnreadableValue(m_defaults, unreadableArchiveKey, value);
}

QString NotesManager::migratedLegacyBody() const {
    const auto items = decodeLegacy(m_defaults.dataValue(legacyKey));
    if (!items)
        return {};
    QStringList lines;
    for (const LegacyItem& item : *items) {
        if (item.text.trimmed().isEmpty())
            continue;
        QString line = QStringLiteral("  ").repeated(int(std::max<qint64>(item.indent, 0)));
        line += item.done ? u'\u2611' : u'\u2610';
        line += u' ';
        line += item.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

double NotesManager::now() const {
    return referenceSeconds(m_clock.now());
}

NoteDocument NotesManager::makeNote(const QString& body) const {
    NoteDocument note;
    note.id = QUuid::createUuid();
    note.body = body;
    note.createdAt = now();
    note.modifiedAt = note.createdAt;
    return note;
}

qsizetype NotesManager::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes.at(i).id == id)
            return i;
    }
    return -1;
}

void NotesManager::markChanged(const QUuid& id) {
    m_changedNotes.insert(id);
}

void NotesManager::insertNote(qsizetype index, const NoteDocument& note) {
    platform::checkMainThread("NotesManager::insertNote");
    m_notes.insert(index, note);
    markChanged(note.id);
    m_orderChanged = true;
    emit notesChanged();
    noteStoreChanged();
}

void NotesManager::removeNoteAt(qsizetype index) {
    platform::checkMainThread("NotesManager::removeNoteAt");
    markChanged(m_notes.at(index).id);
    m_orderChanged = true;
    m_notes.removeAt(index);
}

void NotesManager::setNote(qsizetype index, const NoteDocument& note) {
    platform::checkMainThread("NotesManager::setNote");
    if (index < 0 || index >= m_notes.size())
        return;
    if (m_notes.at(index).id != note.id) {
        markChanged(m_notes.at(index).id);
        m_orderChanged = true;
    }
    m_notes[index] = note;
    markChanged(note.id);
    emit notesChanged();
    noteStoreChanged();
}

void NotesManager::setSelectedID(std::optional<QUuid> id) {
    platform::checkMainThread("NotesManager::setSelectedID");
    const bool changed = id != m_selectedID;
    m_selectedID = id;
    m_selectionChanged = m_selectionChanged || changed;
    noteStoreChanged();
    if (changed)
        emit selectedIDChanged();
}

QString NotesManager::selectedIDString() const {
    return m_selectedID ? uuidString(*m_selectedID) : QString();
}

std::optional<NoteDocument> NotesManager::selectedNote() const {
    if (!m_selectedID)
        return std::nullopt;
    const qsizetype i = indexOf(*m_selectedID);
    if (i < 0)
        return std::nullopt;
    return m_notes.at(i);
}

QUuid NotesManager::createNote(const QString& body) {
    const NoteDocument note = makeNote(body);
    insertNote(0, note);
    setSelectedID(note.id);
    return note.id;
}

void NotesManager::appendToNote(const QUuid& id, const QString& characters, double modifiedAt) {
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    NoteDocument note = m_notes.at(index);
    note.body += characters;
    note.modifiedAt = modifiedAt;
    setNote(index, note);
    setSelectedID(id);
}

void NotesManager::select(const QUuid& id) {
    if (indexOf(id) >= 0)
        setSelectedID(id);
}

void NotesManager::updateBody(const QString& text, const QUuid& id) {
    const qsizetype i = indexOf(id);
    if (i < 0 || TextRules::canonicallyEqual(m_notes.at(i).body, text))
        return;
    // Any edit turns a recorded note into a plain one: the transcripts go for good.
    NoteDocument note = m_notes.at(i);
    note.body = text;
    note.rawTranscript.reset();
    note.polishedTranscript.reset();
    note.isShowingRawTranscript.reset();
    note.modifiedAt = now();
    setNote(i, note);
}

void NotesManager::toggleTranscriptVersion(const QUuid& id) {
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    NoteDocument note = m_notes.at(i);
    if (!note.hasTranscriptVersions() || !note.rawTranscript || !note.polishedTranscript)
        return;
    const QString heading = headingLine(note.body);
    note.isShowingRawTranscript = !note.isShowingRawTranscript.value_or(false);
    note.body =
        joinedWithBlankLine(heading, *note.isShowingRawTranscript ? *note.rawTranscript : *note.polishedTranscript);
    note.modifiedAt = now();
    setNote(i, note);
}

QUuid NotesManager::deleteNote(const QUuid& id) {
    for (qsizetype i = m_notes.size() - 1; i >= 0; --i) {
        if (m_notes.at(i).id == id)
            removeNoteAt(i);
    }
    emit notesChanged();
    noteStoreChanged();
    if (m_notes.isEmpty())
        insertNote(0, makeNote(QString()));
    const QUuid first = m_notes.first().id;
    setSelectedID(first);
    return first;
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
                if (const auto kept = decodeKeptRecording(m_defaults.dataValue(recordingKey))) {
                    for (const QString& key : audioKeysOf(kept->sides))
                        m_defaults.remove(key);
                }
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
    const QString heading = headingLine(note.body);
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
    // Each piece's audio and the record that names it land together, in one write waited for once: a record never
    // names audio that is not there, and the process that is ending waits for the disk only once.
    KeptSides named = sides;
    QList<platform::UserDefaults::Change> changes;
    for (qsizetype s = 0; s < named.size(); ++s) {
        for (qsizetype p = 0; p < named[s].size(); ++p) {
            KeptPiece& piece = named[s][p];
            piece.audioKey.clear();
            if (!piece.hasAudio())
                continue;
            piece.audioKey = QStringLiteral("%1.%2.%3.%4").arg(recordingAudioKey, uuidString(noteID)).arg(s).arg(p);
            changes.append({piece.audioKey, piece.audio->encoded()});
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

void NotesManager::noteStoreChanged() {
    m_pendingSave = true;
    if (m_starting)
        return;
    m_lastChange = m_clock.now();
    if (!m_writeScheduled) {
        m_firstPendingChange = m_lastChange;
        scheduleWrite(saveDelay);
    }
}

void NotesManager::scheduleWrite(double seconds) {
    m_writeScheduled = true;
    m_clock.after(seconds, this, [this] { writeIfDue(); });
}

void NotesManager::writeIfDue() {
    m_writeScheduled = false;
    if (!m_pendingSave)
        return;
    const QDateTime now = m_clock.now();
    const double idle = double(m_lastChange.msecsTo(now)) / 1000.0;
    const double waited = double(m_firstPendingChange.msecsTo(now)) / 1000.0;
    // Times are whole milliseconds: a millisecond short of the deadline counts as reaching it. A wall clock set back
    // since the change would otherwise put the write off by as long as it was set back.
    const bool clockSetBack = idle < 0 || waited < 0;
    if (clockSetBack || idle >= saveDelay - 0.001 || waited >= maxSaveDelay - 0.001) {
        save();
        return;
    }
    scheduleWrite(std::min(saveDelay - idle, maxSaveDelay - waited));
}

void NotesManager::save() {
    platform::checkMainThread("NotesManager::save");
    m_pendingSave = false;
    QList<platform::UserDefaults::Change> changes;
    // One pass over the list, whatever the number of changed notes; the first note with an id is the one kept.
    if (!m_changedNotes.isEmpty()) {
        for (const NoteDocument& note : std::as_const(m_notes)) {
            if (m_changedNotes.remove(note.id))
                changes.append({noteKey(note.id), note.toJson()});
        }
        // Ids left are of notes that are gone.
        for (const QUuid& id : std::as_const(m_changedNotes))
            changes.append({noteKey(id), QVariant()});
        m_changedNotes.clear();
    }
    for (const QString& key : std::as_const(m_staleRows)) {
        if (std::none_of(changes.cbegin(), changes.cend(), [&](const auto& change) { return change.first == key; }))
            changes.append({key, QVariant()});
    }
    m_staleRows.clear();
    if (m_orderChanged) {
        QByteArray order;
        order.reserve(m_notes.size() * 39 + 2);
        order.append('[');
        for (qsizetype i = 0; i < m_notes.size(); ++i) {
            if (i > 0)
                order.append(',');
            order.append('"');
            order.append(uuidString(m_notes.at(i).id).toLatin1());
            order.append('"');
        }
        order.append(']');
        changes.append({orderKey, order});
        m_orderChanged = false;
    }
    if (m_selectionChanged) {
        changes.append({selectionKey, m_selectedID ? QVariant(uuidString(*m_selectedID).toLatin1()) : QVariant()});
        m_selectionChanged = false;
    }
    if (m_archiveTaken) {
        changes.append({archiveKey, QVariant()});
        m_archiveTaken = false;
    }
    // The kept transcript goes in the same write as the note that now carries it.
    if (m_keptRecordingDone) {
        changes.append({recordingKey, QVariant()});
        m_keptRecording.reset();
        m_keptRecordingDone = false;
        m_keptRecordingHasAudio = false;
    }
    if (!changes.isEmpty())
        m_defaults.changeValuesSyncedLater(changes);
}
