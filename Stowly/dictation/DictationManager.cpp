#include "dictation/DictationManager.h"

#include "clipboard/ClipboardManager.h"
#include "dictation/WaveFileWriter.h"
#include "frame/RecordCoding.h"
#include "frame/UnreadableValue.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"
#include "platform/Keystrokes.h"
#include "platform/MainThread.h"
#include "platform/Pasteboard.h"
#include "platform/Permissions.h"
#include "platform/PrivateFiles.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>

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
    case DictationError::soundServerUnreachable:
        return QCoreApplication::translate(
            "Stowly",
            "The sound server cannot be reached. Make sure PulseAudio or PipeWire is running, then try again.");
    }
    return {};
}

// What the capture's thread shares with the controller during one recording. The thread writes the file and
// stores the latest level; the main thread reads them after a wake-up.
struct DictationManager::Tap {
    std::unique_ptr<WaveFileWriter> writer;
    std::atomic<float> level{0};
    // Set once, after captureError was written.
    std::atomic<bool> captureLost{false};
    QString captureError;
    platform::Handback handback;
    // Hears every buffer of the recording, to decode them while the user speaks; null when the recognizer cannot.
    std::shared_ptr<platform::LiveTranscription> live;
    // Main thread only: the file that could not be written was closed and deleted while the recording went on.
    bool fileDropped = false;

    explicit Tap(platform::Handback back) : handback(std::move(back)) {}

    void wake() const { handback.wake(); }

    // Runs on the capture's thread for every buffer. A buffer the file cannot take (a full disk) still reaches the
    // live transcription: the words are what the user is after, the file only backs them up.
    void write(const platform::AudioBuffer& buffer) {
        writer->write(buffer);
        if (live)
            live->append(buffer);
        level.store(DictationManager::inputLevel(buffer), std::memory_order_relaxed);
        wake();
    }
};

DictationManager::DictationManager(platform::UserDefaults& defaults, platform::Clock& clock,
                                   platform::Pasteboard& pasteboard, ClipboardManager& clipboard,
                                   platform::Workspace& workspace, platform::Permissions& permissions,
                                   platform::AudioCapture& capture, Delivery delivery, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_pasteboard(pasteboard), m_clipboard(clipboard),
      m_workspace(workspace), m_permissions(permissions), m_capture(capture), m_dictationModel(delivery.model),
      m_keystrokes(delivery.keystrokes), m_trust(delivery.trust), m_model(m_items),
      m_smartVoiceEngine(SmartVoiceEngine::withRules()), m_handback(this, [this] { tapReported(); }) {
    for (const QString& key : {autoPasteKey, restoreClipboardKey, smartVoiceKey}) {
        if (!m_defaults.contains(key))
            m_defaults.setValue(key, true);
    }
    m_autoPaste = m_defaults.boolValue(autoPasteKey);
    m_restoreClipboard = m_defaults.boolValue(restoreClipboardKey);
    m_smartVoiceEnabled = m_defaults.boolValue(smartVoiceKey);
    loadHistory();

    deleteStrayRecordings();
}

DictationManager::~DictationManager() {
    if (m_capturing)
        m_capture.stop();
    if (m_tap)
        m_tap->writer->close();
}

DictationManager& DictationManager::shared() {
    static DictationManager* instance = [] {
        const platform::Services& services = platform::Services::installed();
        static DictationModel model(*services.transcriptionLoader, dictationFolderPath());
        auto* m = new DictationManager(
            *services.defaults, *services.clock, *services.pasteboard, ClipboardManager::shared(), *services.workspace,
            *services.permissions, *services.microphone, {model, *services.keystrokes, *services.accessibilityTrust});
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return *instance;
}

// ---- History

void DictationManager::loadHistory() {
    if (!m_defaults.contains(historyKey))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(m_defaults.dataValue(historyKey));
    bool damaged = !document.isArray();
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        if (auto item = DictationItem::fromJson(value))
            m_items.append(std::move(*item));
        else
            damaged = true;
    }
    // The readable entries stay in the history; the stored value as it was is kept aside before the next save
    // overwrites it.
    if (damaged)
        keepUnreadableValue(m_defaults, unreadableHistoryKey, m_defaults.value(historyKey));
}

void DictationManager::saveHistory() {
    QJsonArray array;
    for (const DictationItem& item : std::as_const(m_items))
        array.append(item.toJson());
    m_defaults.setValue(historyKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void DictationManager::addHistoryItem(const QString& text, double duration) {
    const DictationItem item{QUuid::createUuid(), text, referenceSeconds(m_clock.now()), duration, modelName};
    m_model.beginInsertRows({}, 0, 0);
    m_items.prepend(item);
    m_model.endInsertRows();
    if (m_items.size() > historyLimit) {
        m_model.beginRemoveRows({}, int(historyLimit), int(m_items.size()) - 1);
        m_items.resize(historyLimit);
        m_model.endRemoveRows();
    }
    emit itemsChanged();
    saveHistory();
}

void DictationManager::copyItem(const DictationItem& item) {
    m_pasteboard.clearContents();
    m_pasteboard.setString(item.text);
    m_clipboard.ignoreChanges(0.8);
    setStatus(DictationStatus::copied);
    scheduleCopiedReset();
}

void DictationManager::copyItem(const QString& id) {
    const auto uuid = uuidFromString(id);
    if (!uuid)
        return;
    for (const DictationItem& item : std::as_const(m_items)) {
        if (item.id == *uuid) {
            copyItem(DictationItem(item));
            return;
        }
    }
}

void DictationManager::removeItem(const QUuid& id) {
    bool removed = false;
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items.at(i).id != id)
            continue;
        m_model.beginRemoveRows({}, int(i), int(i));
        m_items.removeAt(i);
        m_model.endRemoveRows();
        removed = true;
    }
    if (removed)
        emit itemsChanged();
    saveHistory();
}

void DictationManager::removeItem(const QString& id) {
    if (const auto uuid = uuidFromString(id))
        removeItem(*uuid);
}

void DictationManager::clearHistory() {
    if (!m_items.isEmpty()) {
        m_model.beginRemoveRows({}, 0, int(m_items.size()) - 1);
        m_items.clear();
        m_model.endRemoveRows();
        emit itemsChanged();
    }
    saveHistory();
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

void DictationManager::setAudioLevel(float level) {
    if (level == m_audioLevel)
        return;
    m_audioLevel = level;
    emit audioLevelChanged();
}

float DictationManager::inputLevel(const platform::AudioBuffer& buffer) {
    const int channels = buffer.format.channelCount;
    if (!buffer.data || buffer.frameCount <= 0 || channels <= 0)
        return 0;
    double sum = 0;
    const auto accumulate = [&](const auto* samples, double scale) {
        for (qint64 i = 0; i < buffer.frameCount; ++i) {
            const double s = double(samples[i * channels]) * scale;
            sum += s * s;
        }
    };
    switch (buffer.format.sampleFormat) {
    case platform::SampleFormat::int16:
        accumulate(static_cast<const qint16*>(buffer.data), 1.0 / 32768.0);
        break;
    case platform::SampleFormat::int32:
        accumulate(static_cast<const qint32*>(buffer.data), 1.0 / 2147483648.0);
        break;
    case platform::SampleFormat::float32:
        accumulate(static_cast<const float*>(buffer.data), 1.0);
        break;
    }
    const double rms = std::max(std::sqrt(sum / double(buffer.frameCount)), 0.000001);
    const double level = (20.0 * std::log10(rms) + 55.0) / 55.0;
    return float(std::clamp(level, 0.0, 1.0));
}

// ---- Recording

QString DictationManager::dictationFolderPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Stowly/Dictation");
}

QString DictationManager::recordingsFolderPath() {
    const QString folder = dictationFolderPath();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Recordings");
}

std::optional<platform::RunningApplication> DictationManager::frontmostTargetApplication() {
    auto frontmost = m_workspace.frontmostApplication();
    if (frontmost && frontmost->processId == QCoreApplication::applicationPid())
        return std::nullopt;
    return frontmost;
}

void DictationManager::beginDictation() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_status == DictationStatus::recording || m_operationPending)
        return;
    m_shouldStopAfterStarting = false;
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
    if (const auto failure = beginRecording()) {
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
    resetRecordingState(false);
    setStatus(DictationStatus::error, message);
    m_operationPending = false;
}

std::optional<QString> DictationManager::beginRecording() {
    const QString folder = recordingsFolderPath();
    if (folder.isEmpty())
        return QCoreApplication::translate("Stowly", "The folder for recordings could not be found.");
    // Stowly's own folders in the data folder hold what the user said: theirs alone.
    QString error;
    for (const QString& own : {QFileInfo(dictationFolderPath()).absolutePath(), dictationFolderPath(), folder}) {
        if (!platform::makePrivateFolder(own, &error)) {
            return QCoreApplication::translate("Stowly", "The folder \u201C%1\u201D could not be created (%2).")
                .arg(QDir::toNativeSeparators(folder), error);
        }
    }
    deleteStrayRecordings();
    const QString path =
        folder + QStringLiteral("/dictation-") + uuidString(QUuid::createUuid()) + QStringLiteral(".wav");

    const auto prepared = m_capture.prepare();
    if (const auto* failure = std::get_if<platform::AudioError>(&prepared)) {
        m_capture.stop();
        return failure->message;
    }
    const platform::AudioFormat format = std::get<platform::AudioFormat>(prepared);
    if (format.sampleRate <= 0 || format.channelCount <= 0) {
        m_capture.stop();
        return dictationErrorMessage(DictationError::noAudioInput);
    }
    auto created = WaveFileWriter::create(path, format);
    if (const auto* failure = std::get_if<QString>(&created)) {
        m_capture.stop();
        return *failure;
    }
    platform::makePrivateFile(path);
    auto tap = std::make_shared<Tap>(m_handback);
    tap->writer = std::move(std::get<std::unique_ptr<WaveFileWriter>>(created));
    tap->live = m_dictationModel.startLiveTranscription(format);
    // The handlers hold the tap, not the controller: the capture's thread never touches the controller.
    const auto failure = m_capture.start([tap](const platform::AudioBuffer& buffer) { tap->write(buffer); },
                                         [tap](const platform::AudioError& lost) {
                                             tap->captureError = lost.message;
                                             tap->captureLost.store(true, std::memory_order_release);
                                             tap->wake();
                                         });
    if (failure) {
        m_capture.stop();
        // A file without audio is of no use to anyone.
        tap->writer->close();
        QFile::remove(path);
        return failure->message;
    }
    m_tap = std::move(tap);
    m_capturing = true;
    m_recordingPath = path;
    m_recordingStartedAt = m_clock.now();
    setAudioLevel(0);
    return std::nullopt;
}

void DictationManager::tapReported() {
    if (!m_tap || !m_capturing || m_status != DictationStatus::recording)
        return;
    const bool lost = m_tap->captureLost.load(std::memory_order_acquire);
    const bool writeFailed = m_tap->writer->hasFailed();
    // With a live transcription a file that cannot be written ends nothing: the recording goes on for the words,
    // and the useless file goes at once, giving back the space it took.
    if (!lost && (!writeFailed || m_tap->live)) {
        if (writeFailed && !m_tap->fileDropped) {
            m_tap->fileDropped = true;
            m_tap->writer->close();
            QFile::remove(m_recordingPath);
        }
        setAudioLevel(m_tap->level.load(std::memory_order_relaxed));
        return;
    }
    // A finishing sequence already on its way meets the failure when it stops the recording.
    if (m_operationPending)
        return;
    const QString message = lost ? m_tap->captureError : m_tap->writer->errorString();
    m_capture.stop();
    m_capturing = false;
    m_tap->writer->close();
    QFile::remove(m_recordingPath);
    resetRecordingState(false);
    setStatus(DictationStatus::error, message);
}

void DictationManager::endDictation() {
    Q_ASSERT(QThread::currentThread() == thread());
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
    const DictationFailure tooShort{dictationErrorMessage(DictationError::emptyRecording)};
    if (!m_capturing || !m_tap || m_recordingPath.isEmpty())
        return tooShort;
    m_capture.stop();
    m_capturing = false;
    const std::shared_ptr<Tap> tap = m_tap;
    tap->writer->close();
    // The capture has stopped: the live transcription has had every buffer the file has.
    std::shared_ptr<platform::LiveTranscription> live = std::move(tap->live);
    const QString path = m_recordingPath;
    const QFileInfo file(path);
    resetRecordingState(true);
    // What could not be written is a gap in the recording: the file is not what the user said. The live
    // transcription heard all of it, though; without one the dictation has nothing left.
    if (tap->writer->hasFailed()) {
        QFile::remove(path);
        if (!live)
            return DictationFailure{tap->writer->errorString()};
        m_recordingLost = tap->writer->errorString();
        live->endAudio();
        m_liveTranscription = std::move(live);
        return QString();
    }
    // The size alone is not enough: a float file's header is longer than the limit, with or without audio.
    if (!file.exists() || file.size() < minimumRecordingBytes || tap->writer->framesWritten() == 0) {
        QFile::remove(path);
        return tooShort;
    }
    if (live) {
        // The decoder finishes the last words while the model is awaited.
        live->endAudio();
        m_liveTranscription = std::move(live);
    }
    return path;
}

void DictationManager::finishDictation() {
    const QDateTime now = m_clock.now();
    const QDateTime startedAt = m_recordingStartedAt.value_or(m_clock.now());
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
    const DictationModel::Pipeline pipeline = m_dictationModel.pipeline();
    if (!pipeline) {
        failFinish(dictationErrorMessage(DictationError::modelUnavailable));
        return;
    }
    using Outcome = platform::TranscriptionOutcome<QList<platform::TranscriptionPipelineResult>>;
    auto transcribed = QtConcurrent::run(
        [pipeline, live = std::exchange(m_liveTranscription, {}), path, lost = m_recordingLost]() -> Outcome {
            // Most of the recording was decoded while it was made. The file, which holds the same audio, is decoded
            // only when that went wrong, and there is none when it could not be written.
            if (live) {
                Outcome heard = live->results();
                if (std::holds_alternative<QList<platform::TranscriptionPipelineResult>>(heard))
                    return heard;
            }
            if (path.isEmpty())
                return platform::TranscriptionError{lost};
            return pipeline->transcribe(path, platform::TranscriptionOptions());
        });
    platform::deliverLater(transcribed, this, [this, path, duration](const Outcome& outcome) {
        if (const auto* error = std::get_if<platform::TranscriptionError>(&outcome)) {
            failFinish(error->description);
            return;
        }
        handleTranscription(std::get<QList<platform::TranscriptionPipelineResult>>(outcome), path, duration);
    });
}

void DictationManager::handleTranscription(const QList<platform::TranscriptionPipelineResult>& results,
                                           const QString& path, double duration) {
    QStringList texts;
    for (const platform::TranscriptionPipelineResult& result : results)
        texts.append(result.text);
    const QString text = cleanTranscript(texts.join(QLatin1Char(' ')));
    QFile::remove(path);
    if (text.isEmpty()) {
        // Without the file, silence cannot be told from what the file would have held: its failure is the reason.
        failFinish(m_recordingLost.isEmpty() ? dictationErrorMessage(DictationError::noSpeechDetected)
                                             : m_recordingLost);
        return;
    }
    if (!m_smartVoiceEnabled) {
        completeTranscription(text, duration);
        return;
    }
    setStatus(DictationStatus::understanding);
    platform::deliverLater(m_smartVoiceEngine.process(text), this, [this, duration](const SmartVoiceResult& result) {
        completeTranscription(result.text, duration);
    });
}

void DictationManager::completeTranscription(const QString& text, double duration) {
    addHistoryItem(text, std::max(duration, 0.0));
    deliverText(text);
    m_recordingPath.clear();
    // Said once, where the status is read, after the text went where it belongs.
    if (!m_recordingLost.isEmpty()) {
        setStatus(DictationStatus::error,
                  QCoreApplication::translate("Stowly", "%1 Your words were transcribed as you spoke and delivered.")
                      .arg(std::exchange(m_recordingLost, {})));
    }
    m_operationPending = false;
}

QString DictationManager::cleanTranscript(const QString& text) {
    QString cleaned = text;
    cleaned.replace(QRegularExpression(QStringLiteral("\\[(?:BLANK_AUDIO|SILENCE)\\]|<\\|nospeech\\|>")),
                    QStringLiteral(" "));
    cleaned.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return cleaned.trimmed();
}

// ---- Model

void DictationManager::setModelReady(bool ready) {
    if (ready == m_isModelReady)
        return;
    m_isModelReady = ready;
    emit isModelReadyChanged();
}

void DictationManager::prepareModelIfNeeded() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_isModelReady || m_dictationModel.isLoading())
        return;
    prepareModel(true, {});
}

void DictationManager::prepareModel(bool updatesStatus, std::function<void(const QString& error)> done) {
    Q_ASSERT(QThread::currentThread() == thread());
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

// ---- Delivery

DictationManager::PasteboardSnapshot DictationManager::capturePasteboard() const {
    PasteboardSnapshot snapshot;
    for (const QString& type : m_pasteboard.formats()) {
        QByteArray data = m_pasteboard.dataForFormat(type);
        if (!data.isNull())
            snapshot.representations.append({type, std::move(data)});
    }
    return snapshot;
}

void DictationManager::restorePasteboard(const PasteboardSnapshot& snapshot) {
    m_pasteboard.clearContents();
    if (!snapshot.representations.isEmpty())
        m_pasteboard.writeFormats(snapshot.representations);
}

void DictationManager::restoreClipboardIfUnchanged(const QString& text, const PasteboardSnapshot& snapshot) {
    const QString current = m_pasteboard.stringForType();
    // The user or the target put something else there since: theirs stays.
    if (current.isNull() || current != text)
        return;
    restorePasteboard(snapshot);
    m_clipboard.ignoreChanges(0.8);
}

void DictationManager::deliverText(const QString& text) {
    PasteboardSnapshot snapshot = capturePasteboard();
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
    m_clipboard.ignoreChanges(1.2);

    const bool trusted = m_autoPaste && m_trust.isProcessTrusted();
    // A target that has quit or cannot be brought forward gets no keystroke: the shortcut would land in whatever
    // window has the focus. The text is left on the clipboard instead.
    if (trusted && m_target && m_workspace.activate(*m_target)) {
        m_clock.after(pasteDelay, this, [this] { m_keystrokes.postPaste(); });
        if (m_restoreClipboard) {
            m_clock.after(restoreDelay, this, [this, text, snapshot = std::move(snapshot)] {
                restoreClipboardIfUnchanged(text, snapshot);
            });
        }
        m_target.reset();
        setStatus(DictationStatus::idle);
        return;
    }
    if (m_autoPaste && !trusted)
        m_trust.requestTrustWithPrompt();
    m_target.reset();
    setStatus(DictationStatus::copied);
    scheduleCopiedReset();
}

void DictationManager::failFinish(const QString& message) {
    m_liveTranscription.reset();
    m_recordingLost.clear();
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
    setStatus(DictationStatus::error, message);
    m_operationPending = false;
}

void DictationManager::resetRecordingState(bool keepURL) {
    m_tap.reset();
    m_recordingStartedAt.reset();
    setAudioLevel(0);
    if (!keepURL)
        m_recordingPath.clear();
}

void DictationManager::cancelDictation() {
    Q_ASSERT(QThread::currentThread() == thread());
    m_shouldStopAfterStarting = false;
    m_recordingLost.clear();
    if (m_status != DictationStatus::recording) {
        // A finished recording still waiting for its transcription is not left behind either.
        if (!m_recordingPath.isEmpty() && !m_capturing)
            QFile::remove(m_recordingPath);
        m_liveTranscription.reset();
        return;
    }
    if (m_capturing) {
        m_capture.stop();
        m_capturing = false;
    }
    if (m_tap)
        m_tap->writer->close();
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
    resetRecordingState(false);
    setStatus(DictationStatus::idle);
}

void DictationManager::deleteStrayRecordings() {
    const QString folder = recordingsFolderPath();
    if (folder.isEmpty())
        return;
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-strayRecordingAgeSeconds);
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("dictation-*.wav")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath() != m_recordingPath && file.lastModified().toUTC() < cutoff)
            QFile::remove(file.absoluteFilePath());
    }
}
