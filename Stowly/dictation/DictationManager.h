#pragma once

#include "dictation/DictationHistoryModel.h"
#include "dictation/DictationItem.h"
#include "dictation/DictationModel.h"
#include "dictation/DictationStatus.h"
#include "dictation/SmartVoiceEngine.h"
#include "platform/AudioCapture.h"
#include "platform/MainThread.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ClipboardManager;
namespace platform {
class AccessibilityTrust;
class Clock;
class Keystrokes;
class Pasteboard;
class Permissions;
class UserDefaults;
enum class MicrophoneAccess;
} // namespace platform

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

// The one dictation controller: status and input level for the views, the three dictation switches, the history
// (kept as JSON in the user defaults) and the recording of the microphone while the push-to-talk key is held.
//
// Recording writes each buffer of the capture to "dictation-<UUID>.wav" on the capture's own thread, hands a copy to
// the recognizer's live transcription (so that only the last words are left to decode when the key goes up) and
// publishes the level, all without waiting for the main thread; everything else happens on the main thread.
class DictationManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dictation controller is made where the application is assembled.")
    Q_PROPERTY(DictationHistoryModel* items READ historyModel CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(DictationStatus::Kind status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isModelReady READ isModelReady NOTIFY isModelReadyChanged)
    Q_PROPERTY(bool autoPaste READ autoPaste WRITE setAutoPaste NOTIFY autoPasteChanged)
    Q_PROPERTY(bool restoreClipboard READ restoreClipboard WRITE setRestoreClipboard NOTIFY restoreClipboardChanged)
    Q_PROPERTY(bool smartVoiceEnabled READ smartVoiceEnabled WRITE setSmartVoiceEnabled NOTIFY smartVoiceEnabledChanged)
public:
    static inline const QString autoPasteKey = QStringLiteral("stowly.dictation.autoPaste");
    static inline const QString restoreClipboardKey = QStringLiteral("stowly.dictation.restoreClipboard");
    static inline const QString smartVoiceKey = QStringLiteral("stowly.dictation.smartVoice");
    static inline const QString historyKey = QStringLiteral("stowly.dictation.history.v1");
    // Where a history with entries that cannot be read is kept before a save overwrites it.
    static inline const QString unreadableHistoryKey = QStringLiteral("stowly.dictation.history.v1.unreadable");
    static inline const QString modelName = QStringLiteral("base.en");
    static constexpr qsizetype historyLimit = 100;
    // A file this small holds no audio.
    static constexpr qint64 minimumRecordingBytes = 45;
    // Recording files left by a crash are deleted once they are this old, so another instance's recording in
    // progress is never touched.
    static constexpr qint64 strayRecordingAgeSeconds = 24 * 60 * 60;

    // What stood on the clipboard before a dictated text replaced it: every representation of its one item, by
    // MIME type, in the owner's order. Empty when the clipboard held nothing.
    struct PasteboardSnapshot {
        QList<QPair<QString, QByteArray>> representations;
    };

    // The seams that deliver the text: the recognizer, the paste shortcut and whether it may be sent.
    struct Delivery {
        DictationModel& model;
        platform::Keystrokes& keystrokes;
        platform::AccessibilityTrust& trust;
    };

    DictationManager(platform::UserDefaults& defaults, platform::Clock& clock, platform::Pasteboard& pasteboard,
                     ClipboardManager& clipboard, platform::Workspace& workspace, platform::Permissions& permissions,
                     platform::AudioCapture& capture, Delivery delivery, QObject* parent = nullptr);
    // Stops a capture that still runs (its buffers would reach a controller that is gone); deletes no file.
    ~DictationManager() override;

    static DictationManager& shared();

    // History, newest first.
    const QList<DictationItem>& items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    DictationHistoryModel* historyModel() { return &m_model; }
    void addHistoryItem(const QString& text, double duration);
    void copyItem(const DictationItem& item);
    void removeItem(const QUuid& id);
    // The Voice tab's Clear.
    Q_INVOKABLE void clearHistory();
    void saveHistory();
    // The views' forms, by the entry's id as text; an unknown id copies nothing.
    Q_INVOKABLE void copyItem(const QString& id);
    Q_INVOKABLE void removeItem(const QString& id);

    DictationStatus::Kind status() const { return m_status; }
    // The message of an error status; empty otherwise.
    QString errorMessage() const { return m_errorMessage; }
    float audioLevel() const { return m_audioLevel; }
    bool isModelReady() const { return m_isModelReady; }
    bool autoPaste() const { return m_autoPaste; }
    void setAutoPaste(bool value);
    bool restoreClipboard() const { return m_restoreClipboard; }
    void setRestoreClipboard(bool value);
    bool smartVoiceEnabled() const { return m_smartVoiceEnabled; }
    void setSmartVoiceEnabled(bool value);
    const SmartVoiceEngine& smartVoiceEngine() const { return m_smartVoiceEngine; }
    // The Voice tab's relative times count from this clock's now.
    platform::Clock& clock() const { return m_clock; }
    // The Voice tab reads the trust when it builds its Accessibility entries and asks for it from them.
    platform::AccessibilityTrust& accessibilityTrust() const { return m_trust; }

    // Push-to-talk: the key going down and up, or the Voice tab's record button.
    Q_INVOKABLE void beginDictation();
    Q_INVOKABLE void endDictation();
    // At quit: stops a recording in progress and deletes its file without transcribing it.
    void cancelDictation();
    // Stops the capture and closes the file: the file's path, or the failure (too short: the file is deleted). An
    // empty path when the file could not be written but the live transcription heard the whole recording.
    std::variant<QString, DictationFailure> stopRecording();

    // "Stowly/Dictation" in the user's data folder, and its "Recordings" folder.
    static QString dictationFolderPath();
    static QString recordingsFolderPath();
    // The file of the recording in progress or of the last one not yet finished; empty when none.
    const QString& recordingPath() const { return m_recordingPath; }
    const std::optional<platform::RunningApplication>& intendedTargetApplication() const { return m_target; }
    // Whether a start or finishing sequence is under way (a new dictation cannot begin).
    bool hasOperation() const { return m_operationPending; }

    // The Voice tab shown: starts the one model load unless the model is ready or a load runs.
    Q_INVOKABLE void prepareModelIfNeeded();
    // Calls `done` on the main thread once a recognizer is held (an empty message) or with the load's error.
    // `updatesStatus` lets the call that starts a load show it in the status.
    void prepareModel(bool updatesStatus, std::function<void(const QString& error)> done);

    // The transcript without the recognizer's blank-audio, silence and no-speech markers, each run of white space
    // made one space, trimmed.
    static QString cleanTranscript(const QString& text);
    // Puts the final text on the clipboard, then pastes it into the target or leaves it there.
    void deliverText(const QString& text);
    PasteboardSnapshot capturePasteboard() const;
    void restorePasteboard(const PasteboardSnapshot& snapshot);
    void restoreClipboardIfUnchanged(const QString& text, const PasteboardSnapshot& snapshot);

    // Seconds from the activation of the target to the paste shortcut, and to the restore of the clipboard.
    static constexpr double pasteDelay = 0.12;
    static constexpr double restoreDelay = 0.55;

    // 0 for silence (-55 dBFS and below) to 1 for full scale, measured on the first channel.
    static float inputLevel(const platform::AudioBuffer& buffer);

signals:
    void itemsChanged();
    void statusChanged();
    void audioLevelChanged();
    void isModelReadyChanged();
    void autoPasteChanged();
    void restoreClipboardChanged();
    void smartVoiceEnabledChanged();

private:
    struct Tap;

    void loadHistory();
    void setStatus(DictationStatus::Kind status, const QString& message = {});
    void setAudioLevel(float level);
    void scheduleCopiedReset();
    std::optional<platform::RunningApplication> frontmostTargetApplication();
    void startDictation();
    void continueStart(platform::MicrophoneAccess access);
    void failStart(const QString& message);
    std::optional<QString> beginRecording();
    void finishDictation();
    void transcribeRecording(const QString& path, double duration);
    void handleTranscription(const QList<platform::TranscriptionPipelineResult>& results, const QString& path,
                             double duration);
    void completeTranscription(const QString& text, double duration);
    void setModelReady(bool ready);
    void failFinish(const QString& message);
    void resetRecordingState(bool keepURL);
    void tapReported();
    void deleteStrayRecordings();

    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    platform::Pasteboard& m_pasteboard;
    ClipboardManager& m_clipboard;
    platform::Workspace& m_workspace;
    platform::Permissions& m_permissions;
    platform::AudioCapture& m_capture;
    DictationModel& m_dictationModel;
    platform::Keystrokes& m_keystrokes;
    platform::AccessibilityTrust& m_trust;

    QList<DictationItem> m_items;
    DictationHistoryModel m_model;
    DictationStatus::Kind m_status = DictationStatus::idle;
    QString m_errorMessage;
    float m_audioLevel = 0;
    bool m_isModelReady = false;
    bool m_autoPaste = true;
    bool m_restoreClipboard = true;
    bool m_smartVoiceEnabled = true;

    // The recording in progress: what the capture's thread writes to and reports through.
    std::shared_ptr<Tap> m_tap;
    // The stopped recording's live transcription, until the finishing sequence asks it for the text.
    std::shared_ptr<platform::LiveTranscription> m_liveTranscription;
    // Why the stopped recording's file could not be kept while its live transcription has the words; told once the
    // text is delivered.
    QString m_recordingLost;
    bool m_capturing = false;
    QString m_recordingPath;
    std::optional<QDateTime> m_recordingStartedAt;
    bool m_operationPending = false;
    std::optional<platform::RunningApplication> m_target;
    bool m_shouldStopAfterStarting = false;
    const SmartVoiceEngine m_smartVoiceEngine;

    // Made before any capture starts: waking the main thread from the capture's thread allocates nothing.
    const platform::Handback m_handback;
};
