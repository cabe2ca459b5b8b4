#pragma once

#include "notes/NoteRecorder.h"

#include <QList>
#include <QString>

#include <optional>

// What the Note tab's record control and recording bar show for a recorder state.
namespace NoteRecordingControls {

enum class Control { hidden, recordMenu, spinner, stopButton };
enum class Bar { none, preparing, recording, finishing, failure };

// Without a recorder there is nothing to record with, so the control is hidden.
Control control(std::optional<NoteRecorder::Status> status);
Bar bar(NoteRecorder::Status status);

struct KindLabel {
    NoteRecordingKind kind;
    QString title;
    QString symbol;
    QString caption;
};
// In the record menu's order.
const QList<KindLabel>& kindLabels();

// The recording row's headline: the kind's title, "Recording" when no kind is known.
QString recordingTitle(std::optional<NoteRecordingKind> kind);
// The live transcript line: the transcript, "Listening…" until the first words arrive.
QString liveTranscriptText(const QString& transcript);
bool showsConsentLine(std::optional<NoteRecordingKind> kind);

inline const QString consentLine = QStringLiteral("Make sure everyone knows the meeting is being recorded.");

} // namespace NoteRecordingControls
