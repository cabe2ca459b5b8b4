/*
 * Maps each DictationError to the message shown to the user, translated in the "Stowly" context.
 */
#include "dictation/DictationError.h"

#include <QCoreApplication>

QString dictationErrorMessage(DictationError error) {
    switch (error) {
    case DictationError::microphoneDenied:
        // Linux asks no one for the microphone: access is missing when the sound server has no input.
        return QCoreApplication::translate(
            "Stowly", "Microphone access is required. Connect a microphone and make sure the sound server is running.");
    case DictationError::noAudioInput:
        return QCoreApplication::translate("Stowly", "No microphone input is available.");
    case DictationError::emptyRecording:
        return QCoreApplication::translate("Stowly", "The recording was too short. Try again.");
    case DictationError::modelUnavailable:
        return QCoreApplication::translate("Stowly", "The offline transcription model isn\u2019t ready.");
    case DictationError::noSpeechDetected:
        return QCoreApplication::translate("Stowly", "No speech was detected.");
    // This differs from microphoneDenied so that the user is told to start the sound server rather
    // than to connect a microphone.
    case DictationError::soundServerUnreachable:
        return QCoreApplication::translate(
            "Stowly",
            "The sound server cannot be reached. Make sure PulseAudio or PipeWire is running, then try again.");
    }
    // Reached only for a value outside the listed cases, which then gets an empty message.
    return {};
}
