/*
 * Turns a recorder state and recording kind into what the Note tab's record control and recording
 * bar show, and holds the record menu's labels; every function is a lookup without state.
 */
#include "notes/NoteRecordingControls.h"

namespace NoteRecordingControls {

Control control(std::optional<NoteRecorder::Status> status) {
    if (!status)
        return Control::hidden;
    switch (*status) {
    case NoteRecorder::Status::idle:
    // Failed offers the menu again, as idle does, since a start is taken from either state.
    case NoteRecorder::Status::failed:
        return Control::recordMenu;
    case NoteRecorder::Status::requestingPermission:
    case NoteRecorder::Status::processing:
        return Control::spinner;
    case NoteRecorder::Status::recording:
        return Control::stopButton;
    }
    // Reached only for a value outside the enumerators.
    return Control::hidden;
}

Bar bar(NoteRecorder::Status status) {
    switch (status) {
    case NoteRecorder::Status::idle:
        return Bar::none;
    case NoteRecorder::Status::requestingPermission:
        return Bar::preparing;
    case NoteRecorder::Status::recording:
        return Bar::recording;
    case NoteRecorder::Status::processing:
        return Bar::finishing;
    case NoteRecorder::Status::failed:
        return Bar::failure;
    }
    return Bar::none;
}

const QList<KindLabel>& kindLabels() {
    // Built once, on the first call, and returned by reference.
    static const QList<KindLabel> labels = {
        {NoteRecordingKind::voiceNote, QStringLiteral("Voice Note"), QStringLiteral("waveform"),
         QStringLiteral("Microphone \u00B7 spoken formatting")},
        {NoteRecordingKind::meeting, QStringLiteral("Meeting"), QStringLiteral("person.2.wave.2"),
         QStringLiteral("Microphone + computer audio")},
    };
    return labels;
}

QString recordingTitle(std::optional<NoteRecordingKind> kind) {
    if (kind) {
        // The kind is looked up among the menu labels, so a kind without a label also gives the
        // fallback title.
        for (const KindLabel& label : kindLabels())
            if (label.kind == *kind)
                return label.title;
    }
    return QStringLiteral("Recording");
}

QString liveTranscriptText(const QString& transcript) {
    return transcript.isEmpty() ? QStringLiteral("Listening\u2026") : transcript;
}

bool showsConsentLine(std::optional<NoteRecordingKind> kind) {
    // An empty kind compares unequal, so no kind means no consent line.
    return kind == NoteRecordingKind::meeting;
}

} // namespace NoteRecordingControls
