#pragma once

#include "notes/NoteRecorder.h"

// A recorder whose state a test sets; it records the calls the Note tab makes.
class FakeNoteRecorder final : public NoteRecorder {
public:
    Status statusValue = Status::idle;
    QString message;
    std::optional<NoteRecordingKind> kindValue;
    std::optional<QUuid> target;
    QString elapsed = QStringLiteral("00:00");
    QString transcript;
    std::optional<QString> noticeValue;
    QList<NoteRecordingKind> starts;
    int stops = 0;
    int dismissals = 0;

    Status status() const override { return statusValue; }
    QString failureMessage() const override { return message; }
    std::optional<NoteRecordingKind> kind() const override { return kindValue; }
    std::optional<QUuid> targetNoteID() const override { return target; }
    QString elapsedText() const override { return elapsed; }
    QString liveTranscript() const override { return transcript; }
    std::optional<QString> notice() const override { return noticeValue; }
    void start(NoteRecordingKind kind) override { starts.append(kind); }
    void stop() override { ++stops; }
    void dismissFailure() override { ++dismissals; }

    // Announces the values set since the last call.
    void publish() { emit changed(); }
};
