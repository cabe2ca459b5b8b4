#pragma once

#include "dictation/DictationError.h"
#include "dictation/SmartVoiceEngine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

class DictationModel;
namespace platform {
class LiveTranscription;
} // namespace platform

// Turns a stopped recording into the text to deliver: the recognizer's words, decoded while the user spoke or from
// the file, joined and cleaned of the recognizer's markers, and, when smart voice is on, rewritten by its pass. The
// decoding and the pass run on workers; their results come back on the main thread. A main-thread object.
class DictationTranscriber : public QObject {
    Q_OBJECT
public:
    // The cleaned text, or why there is none.
    using Transcribed = std::function<void(const std::variant<QString, DictationFailure>& outcome)>;

    explicit DictationTranscriber(DictationModel& model, QObject* parent = nullptr);

    // The transcript without the recognizer's blank-audio, silence and no-speech markers, each run of white space
    // made one space, trimmed.
    static QString cleanTranscript(const QString& text);

    const SmartVoiceEngine& smartVoiceEngine() const { return m_smartVoiceEngine; }

    // What the stopped recording left: its live transcription, and why its file could not be kept (empty when it
    // was). Kept until transcribeRecording() asks for the words.
    void holdRecording(std::shared_ptr<platform::LiveTranscription> live, QString lost);
    // Why the stopped recording's file was lost while its live transcription has the words, to be told once the
    // text is delivered; empty otherwise.
    const QString& recordingLost() const { return m_recordingLost; }
    // Forgets the held recording.
    void reset();

    // Decodes the recording (`path`, empty when only the live transcription has it) with the loaded model and
    // deletes the file; `done` runs on the main thread, at once when no model is loaded.
    void transcribeRecording(const QString& path, Transcribed done);
    // The smart-voice pass; `done` runs on the main thread with the rewritten text.
    void understand(const QString& text, std::function<void(const QString& text)> done);

private:
    DictationModel& m_model;
    const SmartVoiceEngine m_smartVoiceEngine;
    std::shared_ptr<platform::LiveTranscription> m_liveTranscription;
    QString m_recordingLost;
};
