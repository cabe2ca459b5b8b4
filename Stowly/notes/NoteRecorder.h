#pragma once

#include "notes/NotesManager.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The recorder of voice notes and meetings as the Note tab sees it: what it is doing and the three things the tab
// asks of it. The recorder itself implements this; tests hand the tab a fake.
class NoteRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recorder is made where the program is assembled.")
public:
    enum class Status { idle, requestingPermission, recording, processing, failed };
    Q_ENUM(Status)

    using QObject::QObject;

    virtual Status status() const = 0;
    // The text shown while the status is failed.
    virtual QString failureMessage() const = 0;
    virtual std::optional<NoteRecordingKind> kind() const = 0;
    virtual std::optional<QUuid> targetNoteID() const = 0;
    virtual QString elapsedText() const = 0;
    virtual QString liveTranscript() const = 0;
    virtual std::optional<QString> notice() const = 0;

    // Acts only from idle or failed.
    virtual void start(NoteRecordingKind kind) = 0;
    // Acts only while recording.
    virtual void stop() = 0;
    // Acts only while failed.
    virtual void dismissFailure() = 0;

signals:
    // Any of the values above changed.
    void changed();
};
