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
struct KeptRecording {
    QUuid noteID;
    NoteRecordingKind kind = NoteRecordingKind::voiceNote;
    QString transcript;
};

QByteArray encodeKeptRecording(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript) {
    QByteArray out;
    out.reserve(transcript.size() + 120);
    out.append("{\"noteID\":\"");
    out.append(uuidString(noteID).toLatin1());
    out.append("\",\"kind\":");
    NoteJson::appendString(out, kind == NoteRecordingKind::meeting ? meetingKindName : voiceNoteKindName);
    out.append(",\"transcript\":");
    NoteJson::appendString(out, transcript);
    out.append('}');
    return out;
}

std::optional<KeptRecording> decodeKeptRecording(const QByteArray& data) {
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(data, &error).object();
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const auto noteID = NoteJson::uuid(object.value(QLatin1String("noteID")));
    const QString kind = object.value(QLatin1String("kind")).toString();
    const QJsonValue transcript = object.value(QLatin1String("transcript"));
    if (!noteID || !transcript.isString() || (kind != meetingKindName && kind != voiceNoteKindName))
        return std::nullopt;
    return KeptRecording{*noteID, kind == meetingKindName ? NoteRecordingKind::meeting : NoteRecordingKind::voiceNote,
                         transcript.toString()};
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

void NotesManager::loadOrMigrate() {
    if (m_defaults.contains(archiveKey)) {
        const QByteArray data = m_defaults.dataValue(archiveKey);
        const auto archive = decodeArchive(data);
        // The start-up's write replaces the value: whatever of it cannot be read is kept as it stands first.
        if (!archive || archive->unreadableNotes > 0 || archive->unreadableSelection) {
            m_unreadableArchiveKey = keepUnreadableArchive(m_defaults.value(archiveKey));
            if (!m_unreadableArchiveKey.isEmpty())
                m_unreadableNotes = archive ? archive->unreadableNotes : -1;
        }
        if (archive && !archive->notes.isEmpty()) {
            m_notes = archive->notes;
            m_encoded.assign(size_t(m_notes.size()), QByteArray());
            emit notesChanged();
            const bool known = archive->selectedID && indexOf(*archive->selectedID) >= 0;
            setSelectedID(known ? *archive->selectedID : m_notes.first().id);
            return;
        }
    }
    const NoteDocument first = makeNote(migratedLegacyBody());
    insertNote(0, first);
    setSelectedID(first.id);
}

void NotesManager::finishInterruptedRecording() {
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

void NotesManager::insertNote(qsizetype index, const NoteDocument& note) {
    platform::checkMainThread("NotesManager::insertNote");
    m_notes.insert(index, note);
    m_encoded.insert(m_encoded.begin() + index, QByteArray());
    emit notesChanged();
    noteStoreChanged();
}

void NotesManager::removeNoteAt(qsizetype index) {
    platform::checkMainThread("NotesManager::removeNoteAt");
    m_notes.removeAt(index);
    m_encoded.erase(m_encoded.begin() + index);
}

void NotesManager::setNote(qsizetype index, const NoteDocument& note) {
    platform::checkMainThread("NotesManager::setNote");
    if (index < 0 || index >= m_notes.size())
        return;
    m_notes[index] = note;
    m_encoded[size_t(index)].clear();
    emit notesChanged();
    noteStoreChanged();
}

void NotesManager::setSelectedID(std::optional<QUuid> id) {
    platform::checkMainThread("NotesManager::setSelectedID");
    const bool changed = id != m_selectedID;
    m_selectedID = id;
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
        m_keptRecordingDone = true;
        // Without its note the kept transcript has nowhere to go, and no write of the archive may follow soon.
        if (i < 0 && !m_starting) {
            m_defaults.remove(recordingKey);
            m_keptRecording.reset();
            m_keptRecordingDone = false;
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

void NotesManager::keepRecordingTranscript(const QUuid& noteID, NoteRecordingKind kind, const QString& transcript) {
    platform::checkMainThread("NotesManager::keepRecordingTranscript");
    m_keptRecording = noteID;
    m_keptRecordingDone = false;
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

QByteArray NotesManager::encodedArchive() const {
    qsizetype size = 64;
    for (size_t i = 0; i < m_encoded.size(); ++i) {
        if (m_encoded[i].isEmpty())
            m_encoded[i] = m_notes.at(qsizetype(i)).toJson();
        size += m_encoded[i].size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    out.append("{\"notes\":[");
    for (size_t i = 0; i < m_encoded.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(m_encoded[i]);
    }
    out.append(']');
    if (m_selectedID) {
        out.append(",\"selectedID\":\"");
        out.append(uuidString(*m_selectedID).toLatin1());
        out.append('"');
    }
    out.append('}');
    return out;
}

void NotesManager::save() {
    platform::checkMainThread("NotesManager::save");
    m_pendingSave = false;
    m_defaults.setValue(archiveKey, encodedArchive());
    // Straight to the disk: a kill right after a write must not find it only in memory.
    m_defaults.sync();
    if (m_keptRecordingDone) {
        m_defaults.remove(recordingKey);
        m_defaults.sync();
        m_keptRecording.reset();
        m_keptRecordingDone = false;
    }
}
