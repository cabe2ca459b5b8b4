#include "notes/NoteRecordingManager.h"

#include "dictation/TranscriptFormatter.h"
#include "base/NotificationCenter.h"
#include "notes/NotesManager.h"
#include "platform/AudioCapture.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Permissions.h"

#include <atomic>
#include <cmath>

// What the other threads hold of the recorder: its way back to the main thread, followed only there and only while
// the recorder lives, and whether a refresh of the live transcript is already queued, so that a recogniser running
// ahead of the audio queues one at a time rather than one per result.
struct NoteRecordingManager::Relay {
    explicit Relay(NoteRecordingManager* self) : back(self), owner(self) {}

    const platform::Handback back;
    NoteRecordingManager* const owner;
    std::atomic<bool> refreshQueued{false};

    template <typename Work> void toMainThread(Work work) const {
        back.post([owner = owner, work = std::move(work)]() mutable { work(*owner); });
    }

    void queueRefresh() {
        if (refreshQueued.exchange(true))
            return;
        toMainThread([](NoteRecordingManager& self) {
            self.m_relay->refreshQueued = false;
            self.refreshLiveTranscript();
        });
    }
};

NoteRecordingManager::NoteRecordingManager(NotesManager& notes, NotificationCenter& center, Seams seams, QLocale locale,
                                           QObject* parent)
    : NoteRecorder(parent), m_notes(notes), m_center(center), m_clock(seams.clock), m_permissions(seams.permissions),
      m_recognizers(seams.recognizers), m_locale(std::move(locale)), m_relay(std::make_shared<Relay>(this)),
      m_inputs(seams.microphone, seams.systemAudio), m_recovery(notes, seams.recognizers, m_locale) {
    connect(&m_recovery, &RecordingRecovery::notice, this, &NoteRecordingManager::recoveryNotice);
    // From the event loop, once whoever shows the notices listens.
    QMetaObject::invokeMethod(&m_recovery, &RecordingRecovery::start, Qt::QueuedConnection);
}

NoteRecordingManager::~NoteRecordingManager() {
    m_timer.reset();
    tearDownAudio();
}

QString NoteRecordingManager::formatElapsed(double seconds) {
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

void NoteRecordingManager::setStatus(Status status) {
    m_status = status;
    emit changed();
}

void NoteRecordingManager::start(NoteRecordingKind kind) {
    platform::checkMainThread("NoteRecordingManager::start");
    if (m_status != Status::idle && m_status != Status::failed)
        return;
    m_kind = kind;
    m_status = Status::requestingPermission;
    m_notice.reset();
    m_failureMessage.clear();
    m_elapsed = 0;
    m_liveTranscript.clear();
    // A failure that kept its recording's note shows it no more.
    m_targetNoteID.reset();
    emit changed();
    const qint64 generation = ++m_stopGeneration;
    QMetaObject::invokeMethod(
        this, [this, kind, generation] { runStartSequence(kind, generation); }, Qt::QueuedConnection);
}

void NoteRecordingManager::runStartSequence(NoteRecordingKind kind, qint64 generation) {
    m_permissions.requestMicrophoneAccess(this, [this, kind, generation](platform::MicrophoneAccess access) {
        if (m_stopGeneration != generation)
            return;
        if (access != platform::MicrophoneAccess::granted) {
            fail(access == platform::MicrophoneAccess::soundServerUnreachable ? soundServerUnreachableMessage
                                                                              : microphoneDeniedMessage);
            return;
        }
        requestSpeechAccess([this, kind, generation](platform::SpeechAuthorization authorization) {
            if (m_stopGeneration != generation)
                return;
            if (authorization != platform::SpeechAuthorization::authorized) {
                fail(speechDeniedMessage);
                return;
            }
            if (const auto error = startCapture(kind)) {
                tearDownAudio();
                // No note takes their words.
                m_channels.abandonUnsettled();
                fail(error->message);
            }
        });
    });
}

void NoteRecordingManager::requestSpeechAccess(std::function<void(platform::SpeechAuthorization)> reply) {
    const platform::SpeechAuthorization status = m_recognizers.authorizationStatus();
    if (status != platform::SpeechAuthorization::notDetermined) {
        reply(status);
        return;
    }
    m_recognizers.requestAuthorization(this, std::move(reply));
}

std::shared_ptr<SpeechCaptureChannel> NoteRecordingManager::makeChannel() {
    const std::shared_ptr<Relay> relay = m_relay;
    return SpeechCaptureChannel::make(
        m_recognizers, m_locale, [relay](const QString&) { relay->queueRefresh(); },
        [relay](const QString& message) { relay->toMainThread(showNotice(message)); }, m_keeper);
}

std::function<void(NoteRecordingManager&)> NoteRecordingManager::showNotice(const QString& message) {
    return [message](NoteRecordingManager& self) {
        if (self.m_status != Status::recording)
            return;
        self.m_notice = message;
        emit self.changed();
    };
}

std::optional<RecordingError> NoteRecordingManager::startCapture(NoteRecordingKind kind) {
    // The check only: each channel makes its own recogniser.
    {
        const std::shared_ptr<platform::SpeechRecognizer> recognizer = m_recognizers.recognizer(m_locale);
        if (!recognizer || !recognizer->isAvailable())
            return RecordingError{noRecognizerMessage};
        if (!recognizer->supportsOnDeviceRecognition())
            return RecordingError{noOnDeviceMessage};
    }

    if (!m_notes.recordingAudioFolder().isEmpty()) {
        m_keeper =
            std::make_shared<AudioKeeper>(m_notes.recordingAudioFolder(), [relay = m_relay](const QString& message) {
                relay->toMainThread(showNotice(message));
            });
    }
    if (auto error = m_channels.start(kind, [this] { return makeChannel(); }))
        return error;
    const bool meeting = kind == NoteRecordingKind::meeting;
    if (auto error =
            m_inputs.startMicrophone(meeting, m_channels.mic(), lossReport(&NoteRecordingManager::microphoneLost)))
        return error;
    if (meeting && m_inputs.startSystemAudio(m_channels.system(), lossReport(&NoteRecordingManager::systemAudioLost))) {
        // The capture's own error is not shown: the meeting goes on with the microphone and says so.
        m_channels.dropSystem();
        m_notice = microphoneOnlyNotice;
    }

    m_targetNoteID = m_notes.createRecordingNote(kind);
    m_startedAt = m_clock.now();
    m_lastRecognitionRotation = 0;
    m_lastTranscriptKept = 0;
    m_keptTranscript.clear();
    m_status = Status::recording;
    m_timer = m_clock.schedule(tickInterval, true, this, [this] { tick(); });
    emit changed();
    m_center.post(Notifications::noteRecordingDidStart, QVariant::fromValue(*m_targetNoteID));
    return std::nullopt;
}

RecordingInputs::Lost NoteRecordingManager::lossReport(void (NoteRecordingManager::*handler)(const QString&,
                                                                                             qint64)) const {
    return [relay = m_relay, generation = m_stopGeneration, handler](const QString& message) {
        relay->toMainThread(
            [message, generation, handler](NoteRecordingManager& self) { (self.*handler)(message, generation); });
    };
}

void NoteRecordingManager::tick() {
    if (m_status != Status::recording || !m_startedAt)
        return;
    m_elapsed = double(m_startedAt->msecsTo(m_clock.now())) / 1000.0;
    if (m_elapsed - m_lastRecognitionRotation >= rotationInterval) {
        m_channels.rotate();
        m_lastRecognitionRotation = m_elapsed;
    }
    refreshLiveTranscript();
    if (m_elapsed - m_lastTranscriptKept >= transcriptKeepInterval) {
        keepTranscript(m_channels.transcript());
        m_lastTranscriptKept = m_elapsed;
    }
    emit changed();
}

void NoteRecordingManager::refreshLiveTranscript() {
    const QString text = m_channels.liveText();
    if (text == m_liveTranscript)
        return;
    m_liveTranscript = text;
    emit changed();
}

void NoteRecordingManager::stop() {
    platform::checkMainThread("NoteRecordingManager::stop");
    if (m_status != Status::recording)
        return;
    m_timer.reset();
    setStatus(Status::processing);
    tearDownAudio();
    const qint64 generation = m_stopGeneration;
    m_clock.after(finishDelay, this, [this, generation] { finishWhenSettled(generation, 0); });
}

void NoteRecordingManager::finishWhenSettled(qint64 generation, double waited) {
    if (m_stopGeneration != generation)
        return;
    if (!m_channels.isSettled() && waited < settleLimit) {
        m_clock.after(settleInterval, this,
                      [this, generation, waited] { finishWhenSettled(generation, waited + settleInterval); });
        return;
    }
    m_channels.abandonUnsettled();
    if (m_lossMessage)
        finishAfterLoss();
    else
        finishRecording();
}

void NoteRecordingManager::tearDownAudio() {
    m_inputs.stop();
    m_channels.stop();
}

// Hands what has been heard so far to the notes store, which keeps it apart from the note until the recording ends.
// Formatting waits for the end (or for the next start, should the process end first): only the words are kept.
void NoteRecordingManager::keepTranscript(const QString& transcript) {
    if (!m_kind || !m_targetNoteID || transcript == m_keptTranscript)
        return;
    m_notes.keepRecordingTranscript(*m_targetNoteID, *m_kind, transcript);
    m_keptTranscript = transcript;
}

// Formats the channels' texts and stores them on the target note.
void NoteRecordingManager::storeTranscript() {
    storeTranscript(m_channels.transcript());
}

void NoteRecordingManager::storeTranscript(const QString& transcript) {
    // Kept first: should the process end before the notes store has written the note, the next start finishes it.
    keepTranscript(transcript);
    const bool smart = m_kind != NoteRecordingKind::meeting;
    const FormattedTranscript formatted = formatTranscript(transcript, smart);
    m_notes.attachRecordingTranscript(*m_targetNoteID, formatted.raw, formatted.formatted);
    m_center.post(Notifications::noteRecordingDidComplete, QVariant::fromValue(*m_targetNoteID));
}

void NoteRecordingManager::finishRecording() {
    if (m_kind && m_targetNoteID)
        storeTranscript();
    reset();
}

void NoteRecordingManager::reset() {
    m_timer.reset();
    m_status = Status::idle;
    m_failureMessage.clear();
    m_kind.reset();
    m_targetNoteID.reset();
    m_startedAt.reset();
    m_elapsed = 0;
    m_liveTranscript.clear();
    m_keptTranscript.clear();
    m_notice.reset();
    m_lossMessage.reset();
    m_channels.reset();
    m_keeper.reset();
    emit changed();
}

void NoteRecordingManager::fail(const QString& message) {
    m_status = Status::failed;
    m_failureMessage = message;
    m_notice = message;
    m_timer.reset();
    emit changed();
}

void NoteRecordingManager::dismissFailure() {
    platform::checkMainThread("NoteRecordingManager::dismissFailure");
    if (m_status != Status::failed)
        return;
    m_status = Status::idle;
    m_failureMessage.clear();
    m_notice.reset();
    m_kind.reset();
    m_targetNoteID.reset();
    emit changed();
}

void NoteRecordingManager::finishNow() {
    platform::checkMainThread("NoteRecordingManager::finishNow");
    if (m_status != Status::recording && m_status != Status::processing)
        return;
    // The finish already scheduled by a stop or a loss finds a newer generation and does nothing.
    ++m_stopGeneration;
    m_timer.reset();
    tearDownAudio();
    m_channels.waitUntilSettled(exitSettleLimit);
    const KeptSides sides = m_channels.keptSides();
    m_channels.abandonUnsettled();
    if (m_kind && m_targetNoteID) {
        if (hasUndecodedAudio(sides)) {
            // The note's words are those of the pieces as they stand, so that they match what is kept.
            const QString transcript = RecordingChannels::transcript(*m_kind == NoteRecordingKind::meeting, sides);
            m_notes.keepRecordingAudio(*m_targetNoteID, *m_kind, transcript, sides);
            m_keptTranscript = transcript;
            storeTranscript(transcript);
            reset();
            return;
        }
    }
    finishRecording();
}

// The input went away (the sound server stopped, the device was unplugged): the audio it had delivered is decoded to
// the end, as at a stop, then stored on the note, and the recording ends with the reason.
void NoteRecordingManager::microphoneLost(const QString& message, qint64 generation) {
    if (generation != m_stopGeneration || m_status != Status::recording)
        return;
    m_timer.reset();
    // What was heard so far is kept at once: the process may end before the rest is decoded.
    keepTranscript(m_channels.transcript());
    tearDownAudio();
    m_lossMessage = message + transcriptKeptSuffix;
    setStatus(Status::processing);
    finishWhenSettled(generation, 0);
}

void NoteRecordingManager::finishAfterLoss() {
    const QString message = m_lossMessage.value_or(QString());
    m_lossMessage.reset();
    refreshLiveTranscript();
    if (m_kind && m_targetNoteID)
        storeTranscript();
    m_channels.reset();
    m_startedAt.reset();
    // The note stays the recording's, so the failure shows under it.
    fail(message);
}

// The meeting goes on with the microphone; what the computer played so far stays in the transcript.
void NoteRecordingManager::systemAudioLost(const QString& message, qint64 generation) {
    if (generation != m_stopGeneration || m_status != Status::recording)
        return;
    m_inputs.stopSystemAudio();
    if (m_channels.system())
        m_channels.system()->stop();
    m_notice = message + systemAudioLostSuffix;
    emit changed();
}
