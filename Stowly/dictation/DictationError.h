#pragma once

#include <QString>

// The failures of a dictation, each with its one message.
enum class DictationError {
    microphoneDenied,
    noAudioInput,
    emptyRecording,
    modelUnavailable,
    noSpeechDetected,
    soundServerUnreachable,
};
QString dictationErrorMessage(DictationError error);

// A failed step: the message shown with the error status.
struct DictationFailure {
    QString message;
};
