#pragma once

#include "dictation/DictationDelivery.h"
#include "dictation/DictationError.h"
#include "dictation/DictationHistory.h"
#include "dictation/DictationHistoryModel.h"
#include "dictation/DictationItem.h"
#include "dictation/DictationModel.h"
#include "dictation/DictationRecorder.h"
#include "dictation/DictationStatus.h"
#include "dictation/DictationTranscriber.h"
#include "dictation/SmartVoiceEngine.h"
#include "platform/AudioCapture.h"
#include "platform/Workspace.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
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

// The one dictation controller, which the views, the settings window and the push-to-talk key talk to: the status
// and input level for the views, the three dictation switches, the model's readiness, and the sequences that
// start and finish a dictation. Its jobs are done by the history (DictationHistory), the recording
// (DictationRecorder), the transcription (DictationTranscriber) and the delivery into the other application
// (DictationDelivery); the controller decides what each step does to the status. A main-thread object.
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
    static inline const QString& historyKey = DictationHistory::historyKey;
    static inline const QString& unreadableHistoryKey = DictationHistory::unreadableHistoryKey;
    static inline const QString& modelName = DictationHistory::modelName;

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

    // History, newest first.
    const QList<DictationItem>& items() const { return m_history.items(); }
    int itemCount() const { return int(items().size()); }
    DictationHistoryModel* historyModel() { return m_history.model(); }
    void addHistoryItem(const QString& text, double duration) { m_history.addHistoryItem(text, duration); }
    void copyItem(const DictationItem& item);
    void removeItem(const QUuid& id) { m_history.removeItem(id); }
    // The Voice tab's Clear.
    Q_INVOKABLE void clearHistory() { m_history.clearHistory(); }
    void saveHistory() { m_history.saveHistory(); }
    // The views' forms, by the entry's id as text; an unknown id copies nothing.
    Q_INVOKABLE void copyItem(const QString& id);
    Q_INVOKABLE void removeItem(const QString& id);

    DictationStatus::Kind status() const { return m_status; }
    // The message of an error status; empty otherwise.
    QString errorMessage() const { return m_errorMessage; }
    float audioLevel() const { return m_recorder.audioLevel(); }
    bool isModelReady() const { return m_isModelReady; }
    bool autoPaste() const { return m_autoPaste; }
    void setAutoPaste(bool value);
    bool restoreClipboard() const { return m_restoreClipboard; }
    void setRestoreClipboard(bool value);
    bool smartVoiceEnabled() const { return m_smartVoiceEnabled; }
    void setSmartVoiceEnabled(bool value);
    const SmartVoiceEngine& smartVoiceEngine() const { return m_transcriber.smartVoiceEngine(); }
    // The Voice tab's relative times count from this clock's now.
    platform::Clock& clock() const { return m_clock; }
    // The Voice tab reads the trust when it builds its Accessibility entries and asks for it from them.
    platform::AccessibilityTrust& accessibilityTrust() const { return m_delivery.accessibilityTrust(); }

    // Push-to-talk: the key going down and up, or the Voice tab's record button.
    Q_INVOKABLE void beginDictation();
    Q_INVOKABLE void endDictation();
    // At quit: stops a recording in progress and deletes its file without transcribing it.
    void cancelDictation();
    // Stops the capture and closes the file: the file's path, or the failure (too short: the file is deleted). An
    // empty path when the file could not be written but the live transcription heard the whole recording.
    std::variant<QString, DictationFailure> stopRecording();

    // "Stowly/Dictation" in the user's data folder, and its "Recordings" folder.
    static QString dictationFolderPath() { return DictationRecorder::dictationFolderPath(); }
    static QString recordingsFolderPath() { return DictationRecorder::recordingsFolderPath(); }
    // The file of the recording in progress or of the last one not yet finished; empty when none.
    const QString& recordingPath() const { return m_recorder.recordingPath(); }
    const std::optional<platform::RunningApplication>& intendedTargetApplication() const { return m_target; }
    // Whether a start or finishing sequence is under way (a new dictation cannot begin).
    bool hasOperation() const { return m_operationPending; }

    // The Voice tab shown: starts the one model load unless the model is ready or a load runs.
    Q_INVOKABLE void prepareModelIfNeeded();
    // Calls `done` on the main thread once a recognizer is held (an empty message) or with the load's error.
    // `updatesStatus` lets the call that starts a load show it in the status.
    void prepareModel(bool updatesStatus, std::function<void(const QString& error)> done);

signals:
    void itemsChanged();
    void statusChanged();
    void audioLevelChanged();
    void isModelReadyChanged();
    void autoPasteChanged();
    void restoreClipboardChanged();
    void smartVoiceEnabledChanged();

private:
    void setStatus(DictationStatus::Kind status, const QString& message = {});
    void scheduleCopiedReset();
    std::optional<platform::RunningApplication> frontmostTargetApplication();
    void startDictation();
    void continueStart(platform::MicrophoneAccess access);
    void failStart(const QString& message);
    void tapReported();
    void finishDictation();
    void transcribeRecording(const QString& path, double duration);
    void handleTranscription(const QString& text, double duration);
    void completeTranscription(const QString& text, double duration);
    void deliverText(const QString& text);
    void setModelReady(bool ready);
    void failFinish(const QString& message);

    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    platform::Workspace& m_workspace;
    platform::Permissions& m_permissions;
    DictationModel& m_dictationModel;

    DictationHistory m_history;
    DictationRecorder m_recorder;
    DictationTranscriber m_transcriber;
    DictationDelivery m_delivery;

    DictationStatus::Kind m_status = DictationStatus::idle;
    QString m_errorMessage;
    bool m_isModelReady = false;
    bool m_autoPaste = true;
    bool m_restoreClipboard = true;
    bool m_smartVoiceEnabled = true;

    bool m_operationPending = false;
    std::optional<platform::RunningApplication> m_target;
    bool m_shouldStopAfterStarting = false;
    // Why the recording being finished ended by itself (its input went away); told when the finish ends.
    QString m_inputLost;
};
