#include "notes/NoteRecordingManager.h"

#include "dictation/TranscriptFormatter.h"
#include "base/NotificationCenter.h"
#include "notes/NotesManager.h"
#include "platform/AudioCapture.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Permissions.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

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

namespace {

// The microphone's samples as the recogniser takes them: interleaved floats in -1..1.
class MicrophoneFeed {
public:
    explicit MicrophoneFeed(std::shared_ptr<SpeechCaptureChannel> channel) : m_channel(std::move(channel)) {}

    void operator()(const platform::AudioBuffer& buffer) {
        const platform::AudioFormat& format = buffer.format;
        const qsizetype frames = qsizetype(buffer.frameCount);
        if (!buffer.data || frames <= 0 || format.channelCount <= 0)
            return;
        const size_t count = size_t(frames) * size_t(format.channelCount);
        const float* samples = nullptr;
        switch (format.sampleFormat) {
        case platform::SampleFormat::float32:
            samples = static_cast<const float*>(buffer.data);
            break;
        case platform::SampleFormat::int16: {
            m_scratch->resize(count);
            const auto* in = static_cast<const qint16*>(buffer.data);
            for (size_t i = 0; i < count; ++i)
                (*m_scratch)[i] = float(in[i]) / 32768.0f;
            samples = m_scratch->data();
            break;
        }
        case platform::SampleFormat::int32: {
            m_scratch->resize(count);
            const auto* in = static_cast<const qint32*>(buffer.data);
            for (size_t i = 0; i < count; ++i)
                (*m_scratch)[i] = float(double(in[i]) / 2147483648.0);
            samples = m_scratch->data();
            break;
        }
        }
        m_channel->append(samples, frames, format.channelCount, format.sampleRate);
    }

private:
    std::shared_ptr<SpeechCaptureChannel> m_channel;
    // Kept at the size of a buffer, so a steady input allocates nothing after its first buffer.
    std::shared_ptr<std::vector<float>> m_scratch = std::make_shared<std::vector<float>>();
};

QString trimmedText(const std::shared_ptr<SpeechCaptureChannel>& channel) {
    return channel ? channel->currentText().trimmed() : QString();
}

} // namespace

NoteRecordingManager::NoteRecordingManager(NotesManager& notes, NotificationCenter& center, Seams seams, QLocale locale,
                                           QObject* parent)
    : NoteRecorder(parent), m_notes(notes), m_center(center), m_clock(seams.clock), m_permissions(seams.permissions),
      m_recognizers(seams.recognizers), m_microphone(seams.microphone), m_systemAudio(seams.systemAudio),
      m_locale(std::move(locale)), m_relay(std::make_shared<Relay>(this)) {}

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
                if (m_micChannel)
                    m_micChannel->abandonUnsettled();
                if (m_systemChannel)
                    m_systemChannel->abandonUnsettled();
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
        [relay](const QString& message) {
            relay->toMainThread([message](NoteRecordingManager& self) {
                if (self.m_status != Status::recording)
                    return;
                self.m_notice = message;
                emit self.changed();
            });
        });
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

    auto mic = makeChannel();
    if (auto error = mic->start())
        return error;
    m_micChannel = std::move(mic);
    if (kind == NoteRecordingKind::meeting) {
        auto system = makeChannel();
        if (auto error = system->start())
            return error;
        m_systemChannel = std::move(system);
    }

    if (auto error = startMicrophone(kind == NoteRecordingKind::meeting))
        return error;

    if (kind == NoteRecordingKind::meeting && startSystemAudio()) {
        // The capture's own error is not shown: the meeting goes on with the microphone and says so.
        m_systemChannel->stop();
        m_systemChannel->abandonUnsettled();
        m_systemChannel.reset();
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

std::optional<RecordingError> NoteRecordingManager::startMicrophone(bool voiceProcessing) {
    m_microphone.setVoiceProcessingEnabled(voiceProcessing);
    const auto prepared = m_microphone.prepare();
    if (const auto* error = std::get_if<platform::AudioError>(&prepared))
        return RecordingError{error->message.isEmpty() ? noMicrophoneMessage : error->message};
    const auto& format = std::get<platform::AudioFormat>(prepared);
    if (format.sampleRate <= 0 || format.channelCount <= 0)
        return RecordingError{noMicrophoneMessage};

    const std::shared_ptr<Relay> relay = m_relay;
    const qint64 generation = m_stopGeneration;
    m_isMicrophoneTapInstalled = true;
    const auto failure =
        m_microphone.start(MicrophoneFeed(m_micChannel), [relay, generation](const platform::AudioError& lost) {
            relay->toMainThread([message = lost.message, generation](NoteRecordingManager& self) {
                self.microphoneLost(message, generation);
            });
        });
    if (failure) {
        m_microphone.stop();
        m_isMicrophoneTapInstalled = false;
        return RecordingError{failure->message};
    }
    return std::nullopt;
}

std::optional<platform::SystemAudioError> NoteRecordingManager::startSystemAudio() {
    auto tap = std::make_unique<SystemAudioTapCapture>(m_systemAudio, systemAudioSampleRate);
    const std::shared_ptr<SpeechCaptureChannel> channel = m_systemChannel;
    tap->onAudioBuffer = [channel](const float* samples, qsizetype frames, int sampleRate) {
        channel->append(samples, frames, 1, sampleRate);
    };
    const std::shared_ptr<Relay> relay = m_relay;
    const qint64 generation = m_stopGeneration;
    tap->onLost = [relay, generation](const QString& message) {
        relay->toMainThread(
            [message, generation](NoteRecordingManager& self) { self.systemAudioLost(message, generation); });
    };
    if (auto error = tap->start())
        return error;
    m_systemAudioTap = std::move(tap);
    return std::nullopt;
}

void NoteRecordingManager::tick() {
    if (m_status != Status::recording || !m_startedAt)
        return;
    m_elapsed = double(m_startedAt->msecsTo(m_clock.now())) / 1000.0;
    if (m_elapsed - m_lastRecognitionRotation >= rotationInterval) {
        if (m_micChannel)
            m_micChannel->rotate();
        if (m_systemChannel)
            m_systemChannel->rotate();
        m_lastRecognitionRotation = m_elapsed;
    }
    refreshLiveTranscript();
    if (m_elapsed - m_lastTranscriptKept >= transcriptKeepInterval) {
        keepTranscript(composedTranscript());
        m_lastTranscriptKept = m_elapsed;
    }
    emit changed();
}

void NoteRecordingManager::refreshLiveTranscript() {
    const QString mic = trimmedText(m_micChannel);
    const QString system = trimmedText(m_systemChannel);
    QString text;
    if (m_kind == NoteRecordingKind::meeting) {
        QStringList lines;
        if (!mic.isEmpty())
            lines.append(QStringLiteral("You: ") + mic);
        if (!system.isEmpty())
            lines.append(QStringLiteral("Meeting: ") + system);
        text = lines.join(QLatin1Char('\n'));
    } else {
        text = mic;
    }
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
    if (!channelsSettled() && waited < settleLimit) {
        m_clock.after(settleInterval, this,
                      [this, generation, waited] { finishWhenSettled(generation, waited + settleInterval); });
        return;
    }
    if (m_micChannel)
        m_micChannel->abandonUnsettled();
    if (m_systemChannel)
        m_systemChannel->abandonUnsettled();
    if (m_lossMessage)
        finishAfterLoss();
    else
        finishRecording();
}

bool NoteRecordingManager::channelsSettled() const {
    return (!m_micChannel || m_micChannel->isSettled()) && (!m_systemChannel || m_systemChannel->isSettled());
}

void NoteRecordingManager::tearDownAudio() {
    if (m_isMicrophoneTapInstalled) {
        m_microphone.stop();
        m_isMicrophoneTapInstalled = false;
    }
    m_microphone.setVoiceProcessingEnabled(false);
    if (m_systemAudioTap)
        m_systemAudioTap->stop();
    m_systemAudioTap.reset();
    if (m_micChannel)
        m_micChannel->stop();
    if (m_systemChannel)
        m_systemChannel->stop();
}

// The channels' texts as the note stores them, before formatting.
QString NoteRecordingManager::composedTranscript() const {
    const QString mic = m_micChannel ? m_micChannel->currentText() : QString();
    if (m_kind != NoteRecordingKind::meeting)
        return mic;
    const QString system = m_systemChannel ? m_systemChannel->currentText() : QString();
    QStringList sections;
    if (!mic.trimmed().isEmpty())
        sections.append(QStringLiteral("You\n") + mic.trimmed());
    if (!system.trimmed().isEmpty())
        sections.append(QStringLiteral("Meeting audio\n") + system.trimmed());
    return sections.join(QStringLiteral("\n\n"));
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
    const QString transcript = composedTranscript();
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
    m_micChannel.reset();
    m_systemChannel.reset();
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
    waitUntilSettled(exitSettleLimit);
    if (m_micChannel)
        m_micChannel->abandonUnsettled();
    if (m_systemChannel)
        m_systemChannel->abandonUnsettled();
    finishRecording();
}

// The process is ending and the event loop will not run again: the recogniser's threads deliver into the channels
// meanwhile (their results take the channels' locks only), and the wait looks at them on a clock of its own.
void NoteRecordingManager::waitUntilSettled(double limit) const {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
    while (!channelsSettled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The input went away (the sound server stopped, the device was unplugged): the audio it had delivered is decoded to
// the end, as at a stop, then stored on the note, and the recording ends with the reason.
void NoteRecordingManager::microphoneLost(const QString& message, qint64 generation) {
    if (generation != m_stopGeneration || m_status != Status::recording)
        return;
    m_timer.reset();
    // What was heard so far is kept at once: the process may end before the rest is decoded.
    keepTranscript(composedTranscript());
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
    m_micChannel.reset();
    m_systemChannel.reset();
    m_startedAt.reset();
    // The note stays the recording's, so the failure shows under it.
    fail(message);
}

// The meeting goes on with the microphone; what the computer played so far stays in the transcript.
void NoteRecordingManager::systemAudioLost(const QString& message, qint64 generation) {
    if (generation != m_stopGeneration || m_status != Status::recording)
        return;
    if (m_systemAudioTap)
        m_systemAudioTap->stop();
    m_systemAudioTap.reset();
    if (m_systemChannel)
        m_systemChannel->stop();
    m_notice = message + systemAudioLostSuffix;
    emit changed();
}
