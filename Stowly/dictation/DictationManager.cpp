#include "dictation/DictationManager.h"

#include "clipboard/ClipboardManager.h"
#include "base/RecordCoding.h"
#include "platform/Clock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

DictationManager::DictationManager(platform::UserDefaults& defaults, platform::Clock& clock,
                                   platform::Pasteboard& pasteboard, ClipboardManager& clipboard,
                                   platform::Workspace& workspace, platform::Permissions& permissions,
                                   platform::AudioCapture& capture, Delivery delivery, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_workspace(workspace), m_permissions(permissions),
      m_dictationModel(delivery.model), m_history(defaults, clock), m_recorder(capture, delivery.model, clock),
      m_transcriber(delivery.model),
      m_delivery(pasteboard, clipboard, workspace, delivery.keystrokes, delivery.trust, clock) {
    for (const QString& key : {autoPasteKey, restoreClipboardKey, smartVoiceKey}) {
        if (!m_defaults.contains(key))
            m_defaults.setValue(key, true);
    }
    m_autoPaste = m_defaults.boolValue(autoPasteKey);
    m_restoreClipboard = m_defaults.boolValue(restoreClipboardKey);
    m_smartVoiceEnabled = m_defaults.boolValue(smartVoiceKey);
    connect(&m_history, &DictationHistory::itemsChanged, this, &DictationManager::itemsChanged);
    connect(&m_recorder, &DictationRecorder::audioLevelChanged, this, &DictationManager::audioLevelChanged);
    connect(&m_recorder, &DictationRecorder::reported, this, &DictationManager::tapReported);
}

DictationManager::~DictationManager() = default;

// ---- History

void DictationManager::copyItem(const DictationItem& item) {
    m_delivery.copyText(item.text);
    setStatus(DictationStatus::copied);
    scheduleCopiedReset();
}

void DictationManager::copyItem(const QString& id) {
    const auto uuid = uuidFromString(id);
    if (!uuid)
        return;
    if (const auto item = m_history.item(*uuid))
        copyItem(*item);
}

void DictationManager::removeItem(const QString& id) {
    if (const auto uuid = uuidFromString(id))
        removeItem(*uuid);
}

void DictationManager::scheduleCopiedReset() {
    m_clock.after(1.0, this, [this] {
        if (m_status == DictationStatus::copied)
            setStatus(DictationStatus::idle);
    });
}

// ---- Switches and status

void DictationManager::setAutoPaste(bool value) {
    const bool changed = value != m_autoPaste;
    m_autoPaste = value;
    if (changed)
        emit autoPasteChanged();
    m_defaults.setValue(autoPasteKey, value);
}

void DictationManager::setRestoreClipboard(bool value) {
    const bool changed = value != m_restoreClipboard;
    m_restoreClipboard = value;
    if (changed)
        emit restoreClipboardChanged();
    m_defaults.setValue(restoreClipboardKey, value);
}

void DictationManager::setSmartVoiceEnabled(bool value) {
    const bool changed = value != m_smartVoiceEnabled;
    m_smartVoiceEnabled = value;
    if (changed)
        emit smartVoiceEnabledChanged();
    m_defaults.setValue(smartVoiceKey, value);
}

void DictationManager::setStatus(DictationStatus::Kind status, const QString& message) {
    const QString shown = status == DictationStatus::error ? message : QString();
    if (status == m_status && shown == m_errorMessage)
        return;
    m_status = status;
    m_errorMessage = shown;
    emit statusChanged();
}

// ---- Starting and stopping

std::optional<platform::RunningApplication> DictationManager::frontmostTargetApplication() {
    auto frontmost = m_workspace.frontmostApplication();
    if (frontmost && frontmost->processId == QCoreApplication::applicationPid())
        return std::nullopt;
    return frontmost;
}

void DictationManager::beginDictation() {
    platform::checkMainThread("DictationManager::beginDictation");
    if (m_status == DictationStatus::recording || m_operationPending)
        return;
    m_shouldStopAfterStarting = false;
    m_inputLost.clear();
    m_target = frontmostTargetApplication();
    m_operationPending = true;
    // The status moves on at once rather than on a later turn of the event loop: a release that arrives before
    // that turn must find the start under way and be remembered, or the recording would run on with no key held.
    startDictation();
}

void DictationManager::startDictation() {
    setStatus(DictationStatus::requestingMicrophone);
    m_permissions.requestMicrophoneAccess(this, [this](platform::MicrophoneAccess access) { continueStart(access); });
}

void DictationManager::continueStart(platform::MicrophoneAccess access) {
    if (access != platform::MicrophoneAccess::granted) {
        failStart(dictationErrorMessage(access == platform::MicrophoneAccess::soundServerUnreachable
                                            ? DictationError::soundServerUnreachable
                                            : DictationError::microphoneDenied));
        return;
    }
    if (const auto failure = m_recorder.beginRecording()) {
        failStart(*failure);
        return;
    }
    setStatus(DictationStatus::recording);
    // The first dictation loads the model while the user speaks; its finishing step waits for that same load.
    prepareModel(false, {});
    m_operationPending = false;
    if (m_shouldStopAfterStarting && m_status == DictationStatus::recording) {
        m_shouldStopAfterStarting = false;
        endDictation();
    }
}

void DictationManager::failStart(const QString& message) {
    m_recorder.resetRecordingState(false);
    setStatus(DictationStatus::error, message);
    m_operationPending = false;
}

// The recording's level, or a failure that ends it. Only the recording the status shows is ended here; a finishing
// sequence already on its way meets the failure when it stops the recording.
void DictationManager::tapReported() {
    if (!m_recorder.isCapturing() || m_status != DictationStatus::recording)
        return;
    const auto failure = m_recorder.takeReport();
    if (!failure || m_operationPending)
        return;
    if (failure->inputLost) {
        // What was said before the input went is whole: it is finished as a release would finish it, delivered and
        // kept in the history, and the loss is told once that is done. The release that follows finds nothing.
        m_inputLost = failure->message;
        m_shouldStopAfterStarting = false;
        m_operationPending = true;
        finishDictation();
        return;
    }
    m_recorder.cancelRecording();
    setStatus(DictationStatus::error, failure->message);
}

void DictationManager::endDictation() {
    platform::checkMainThread("DictationManager::endDictation");
    if (m_status == DictationStatus::requestingMicrophone && m_operationPending) {
        m_shouldStopAfterStarting = true;
        return;
    }
    if (m_status != DictationStatus::recording || m_operationPending)
        return;
    m_shouldStopAfterStarting = false;
    m_operationPending = true;
    m_clock.after(0, this, [this] { finishDictation(); });
}

std::variant<QString, DictationFailure> DictationManager::stopRecording() {
    auto stopped = m_recorder.stopRecording();
    if (const auto* failure = std::get_if<DictationFailure>(&stopped))
        return *failure;
    auto& recording = std::get<DictationRecorder::Stopped>(stopped);
    m_transcriber.holdRecording(std::move(recording.live), std::move(recording.lost));
    return recording.path;
}

void DictationManager::cancelDictation() {
    platform::checkMainThread("DictationManager::cancelDictation");
    m_shouldStopAfterStarting = false;
    m_transcriber.reset();
    m_inputLost.clear();
    if (m_status != DictationStatus::recording) {
        // A finished recording still waiting for its transcription is not left behind either.
        if (!m_recorder.isCapturing())
            m_recorder.deleteRecording();
        return;
    }
    m_recorder.cancelRecording();
    setStatus(DictationStatus::idle);
}

// ---- Finishing: transcription and delivery

void DictationManager::finishDictation() {
    const QDateTime now = m_clock.now();
    const QDateTime startedAt = m_recorder.recordingStartedAt().value_or(m_clock.now());
    const double duration = double(startedAt.msecsTo(now)) / 1000.0;
    const auto stopped = stopRecording();
    if (const auto* failure = std::get_if<DictationFailure>(&stopped)) {
        failFinish(failure->message);
        return;
    }
    setStatus(m_isModelReady ? DictationStatus::transcribing : DictationStatus::preparingModel);
    const QString path = std::get<QString>(stopped);
    prepareModel(true, [this, path, duration](const QString& error) {
        if (!error.isEmpty()) {
            failFinish(error);
            return;
        }
        transcribeRecording(path, duration);
    });
}

void DictationManager::transcribeRecording(const QString& path, double duration) {
    setStatus(DictationStatus::transcribing);
    m_transcriber.transcribeRecording(path, [this, duration](const std::variant<QString, DictationFailure>& outcome) {
        if (const auto* failure = std::get_if<DictationFailure>(&outcome)) {
            failFinish(failure->message);
            return;
        }
        handleTranscription(std::get<QString>(outcome), duration);
    });
}

void DictationManager::handleTranscription(const QString& text, double duration) {
    if (!m_smartVoiceEnabled) {
        completeTranscription(text, duration);
        return;
    }
    setStatus(DictationStatus::understanding);
    m_transcriber.understand(
        text, [this, duration](const QString& understood) { completeTranscription(understood, duration); });
}

void DictationManager::completeTranscription(const QString& text, double duration) {
    addHistoryItem(text, std::max(duration, 0.0));
    deliverText(text);
    m_recorder.forgetRecording();
    // Said once, where the status is read, after the text went where it belongs.
    if (const QString lost = std::exchange(m_inputLost, {}); !lost.isEmpty()) {
        m_transcriber.reset();
        setStatus(DictationStatus::error,
                  QCoreApplication::translate("Stowly", "%1 What you said until then was transcribed and delivered.")
                      .arg(lost));
    } else if (const QString fileLost = m_transcriber.recordingLost(); !fileLost.isEmpty()) {
        m_transcriber.reset();
        setStatus(DictationStatus::error,
                  QCoreApplication::translate("Stowly", "%1 Your words were transcribed as you spoke and delivered.")
                      .arg(fileLost));
    }
    m_operationPending = false;
}

void DictationManager::deliverText(const QString& text) {
    const bool pasted = m_delivery.deliverText(text, m_target, m_autoPaste, m_restoreClipboard);
    m_target.reset();
    if (pasted) {
        setStatus(DictationStatus::idle);
        return;
    }
    setStatus(DictationStatus::copied);
    scheduleCopiedReset();
}

void DictationManager::failFinish(const QString& message) {
    m_transcriber.reset();
    m_recorder.deleteRecording();
    // A recording ended by its input's loss says that first: it is why there is nothing (or too little) to deliver.
    const QString lost = std::exchange(m_inputLost, {});
    setStatus(DictationStatus::error, lost.isEmpty() ? message : lost + QLatin1Char(' ') + message);
    m_operationPending = false;
}

// ---- Model

void DictationManager::setModelReady(bool ready) {
    if (ready == m_isModelReady)
        return;
    m_isModelReady = ready;
    emit isModelReadyChanged();
}

void DictationManager::prepareModelIfNeeded() {
    platform::checkMainThread("DictationManager::prepareModelIfNeeded");
    if (m_isModelReady || m_dictationModel.isLoading())
        return;
    prepareModel(true, {});
}

void DictationManager::prepareModel(bool updatesStatus, std::function<void(const QString& error)> done) {
    platform::checkMainThread("DictationManager::prepareModel");
    if (m_dictationModel.isReady()) {
        setModelReady(true);
        if (done)
            done({});
        return;
    }
    const QString loadFailed = tr("Couldn\u2019t prepare the dictation model");
    // Only the request that starts a load shows it and its end in the status; the others only wait for it. A
    // dictation's error stays until the next dictation, so that a failed first press is still read when the tab
    // opens: the badge alone shows the load then. An earlier load's own failure gives way, as the load is tried again.
    const bool starts = !m_dictationModel.isLoading();
    const bool keepsError = m_status == DictationStatus::error && m_errorMessage != loadFailed;
    const bool shows = starts && updatesStatus && !keepsError;
    if (shows && m_status != DictationStatus::recording)
        setStatus(DictationStatus::preparingModel);
    m_dictationModel.prepare(this, [this, shows, done, loadFailed](const DictationModel::Outcome& outcome) {
        if (const auto* error = std::get_if<platform::TranscriptionError>(&outcome)) {
            setModelReady(false);
            if (shows && m_status != DictationStatus::recording)
                setStatus(DictationStatus::error, loadFailed);
            if (done)
                done(error->description.isEmpty() ? loadFailed : error->description);
            return;
        }
        setModelReady(true);
        if (shows && m_status == DictationStatus::preparingModel)
            setStatus(DictationStatus::idle);
        if (done)
            done({});
    });
}
