/*
 * Audio reaches the running recognition task through append(), and its results come back through
 * handleResult() on the recogniser's thread. There, the generation captured when the task started
 * decides whether a result replaces the partial text or overwrites a settling task's committed
 * piece. rotate() and stop() move the running task's text into m_committed: commitPartial() when
 * the task has finished, settleRunningTask() when it has not. They then raise the generation, so
 * the old task's later results no longer match it. The two callbacks, cancel() and endAudio() are
 * only called with m_mutex released.
 */
#include "notes/SpeechCaptureChannel.h"

#include <algorithm>
#include <utility>

std::shared_ptr<SpeechCaptureChannel> SpeechCaptureChannel::make(platform::SpeechRecognizers& recognizers,
                                                                 QLocale locale, Callback onUpdate, Callback onError,
                                                                 std::shared_ptr<AudioKeeper> keeper) {
    // Only a channel owned by a shared_ptr gets a live pointer from weak_from_this() in
    // startTask(). A channel made any other way gets an empty weak pointer, and every result it
    // receives is dropped.
    return std::make_shared<SpeechCaptureChannel>(recognizers, std::move(locale), std::move(onUpdate),
                                                  std::move(onError), std::move(keeper));
}

SpeechCaptureChannel::SpeechCaptureChannel(platform::SpeechRecognizers& recognizers, QLocale locale, Callback onUpdate,
                                           Callback onError, std::shared_ptr<AudioKeeper> keeper)
    : m_recognizers(recognizers), m_locale(std::move(locale)), m_onUpdate(std::move(onUpdate)),
      m_onError(std::move(onError)), m_keeper(std::move(keeper)) {}

std::optional<RecordingError> SpeechCaptureChannel::start() {
    std::lock_guard lock(m_mutex);
    m_active = true;
    auto error = startTask();
    // Leaving the channel inactive after a failed start makes stop() and rotate() return at once.
    if (error)
        m_active = false;
    return error;
}

std::optional<RecordingError> SpeechCaptureChannel::startTask() {
    std::shared_ptr<platform::SpeechRecognizer> recognizer = m_recognizers.recognizer(m_locale);
    // These checks return before the generation is raised, so a failed start leaves m_generation
    // as it was. rotate() raises it itself in that case.
    if (!recognizer || !recognizer->isAvailable())
        return RecordingError{unavailableMessage};
    if (!recognizer->supportsOnDeviceRecognition())
        return RecordingError{noOnDeviceMessage};
    // For example, the first start gives generation 1. A rotation settles task 1 under generation
    // 1 and starts task 2, so task 1's later results find its Settling entry instead of the
    // partial text.
    const qint64 generation = ++m_generation;
    platform::SpeechRequestOptions options;
    options.shouldReportPartialResults = true;
    options.requiresOnDeviceRecognition = true;
    options.addsPunctuation = true;
    m_recognizer = std::move(recognizer);
    m_request = m_recognizer->makeRequest(options);
    m_audio = std::make_shared<HeardAudio>(m_keeper);
    // The callback holds only a weak pointer, so a task kept by the recogniser cannot keep the
    // channel alive, and results that arrive after the channel is gone are ignored.
    std::weak_ptr<SpeechCaptureChannel> weak = weak_from_this();
    m_task = m_recognizer->recognitionTask(
        m_request, [weak, generation](const std::optional<platform::SpeechRecognitionResult>& result,
                                      const std::optional<QString>& error) {
            if (const auto self = weak.lock())
                self->handleResult(result, error, generation);
        });
    return std::nullopt;
}

void SpeechCaptureChannel::append(const float* samples, qsizetype frames, int channels, int sampleRate) {
    std::shared_ptr<platform::SpeechAudioRequest> request;
    std::shared_ptr<HeardAudio> audio;
    {
        std::lock_guard lock(m_mutex);
        // The shared pointers keep the request and its audio alive even if rotate() swaps them
        // meanwhile. The audio is then fed outside the lock, so a slow append never holds up a
        // result delivery.
        request = m_request;
        audio = m_audio;
    }
    if (!request)
        return;
    request->appendAudio(samples, frames, channels, sampleRate);
    if (audio)
        audio->append(samples, frames, channels, sampleRate);
}

void SpeechCaptureChannel::commitPartial() {
    // An empty partial adds no piece here. settleRunningTask() always adds one, because its
    // Settling entry needs an index.
    const QString piece = m_partial.trimmed();
    if (!piece.isEmpty())
        m_committed.append(piece);
    m_partial.clear();
}

QString SpeechCaptureChannel::fullText() const {
    QStringList pieces;
    pieces.reserve(m_committed.size() + 1);
    for (const QString& piece : m_committed) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    const QString partial = m_partial.trimmed();
    if (!partial.isEmpty())
        pieces.append(partial);
    // For example, committed "Hello" and "" with a partial of " world " give "Hello world".
    return pieces.join(QLatin1Char(' '));
}

QString SpeechCaptureChannel::currentText() const {
    std::lock_guard lock(m_mutex);
    return fullText();
}

std::vector<SpeechCaptureChannel::Piece> SpeechCaptureChannel::pieces() const {
    std::lock_guard lock(m_mutex);
    std::vector<Piece> pieces;
    pieces.reserve(size_t(m_committed.size()) + 1);
    // Empty texts are kept, so each index matches the index a Settling entry holds.
    for (const QString& text : m_committed)
        pieces.push_back({text.trimmed(), nullptr});
    for (const Settling& s : m_settling) {
        if (s.piece >= 0 && s.piece < qsizetype(pieces.size()))
            pieces[size_t(s.piece)].audio = s.audio;
    }
    // After stop() there is no running task, so no trailing piece is added; the stopped task's
    // text is already among the committed ones.
    if (m_task)
        pieces.push_back({m_partial.trimmed(), m_finalDelivered ? nullptr : m_audio});
    return pieces;
}

bool SpeechCaptureChannel::isActive() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

bool SpeechCaptureChannel::isSettled() const {
    std::lock_guard lock(m_mutex);
    return m_settling.empty();
}

void SpeechCaptureChannel::abandonUnsettled() {
    std::vector<Settling> settling;
    {
        std::lock_guard lock(m_mutex);
        // Cancelling happens outside the lock, as in rotate(). The cancelled tasks' later results
        // find no Settling entry and are ignored without an update.
        settling.swap(m_settling);
    }
    for (const Settling& s : settling) {
        if (s.task)
            s.task->cancel();
    }
}

void SpeechCaptureChannel::settleRunningTask() {
    m_committed.append(m_partial.trimmed());
    m_partial.clear();
    // This records the present generation. The caller then raises it, stop() directly and rotate()
    // through startTask() or on its failure, so this task's results stop matching m_generation.
    m_settling.push_back({m_generation, m_committed.size() - 1, m_task, m_audio});
}

void SpeechCaptureChannel::handleResult(const std::optional<platform::SpeechRecognitionResult>& result,
                                        const std::optional<QString>& error, qint64 generation) {
    QString text;
    bool rotateAfter = false;
    // A settled task is let go only after the lock: releasing it may end its recognition.
    std::shared_ptr<platform::SpeechRecognitionTask> settled;
    {
        std::lock_guard lock(m_mutex);
        if (generation == m_generation) {
            if (result) {
                m_partial = result->formattedString;
                m_finalDelivered = m_finalDelivered || result->isFinal;
                // rotate() takes m_mutex itself, and a std::mutex cannot be locked twice by one
                // thread, so the rotation waits until the lock is released.
                rotateAfter = result->isFinal && m_active;
            }
        } else {
            const auto settling = std::find_if(m_settling.begin(), m_settling.end(),
                                               [&](const Settling& s) { return s.generation == generation; });
            // A generation that is neither running nor settling belongs to a finished or abandoned
            // task.
            if (settling == m_settling.end())
                return;
            if (result)
                m_committed[settling->piece] = result->formattedString.trimmed();
            // Its final result, or an error instead of one, is the last the task delivers.
            if (!result || result->isFinal) {
                settled = std::move(settling->task);
                // Erasing the entry also drops the task's audio, which it held.
                m_settling.erase(settling);
            }
        }
        text = fullText();
    }
    m_onUpdate(text);
    // An error that mentions cancelling is not reported. Any other error goes to onError after the
    // update.
    if (error && !error->contains(QLatin1String("cancel"), Qt::CaseInsensitive))
        m_onError(*error);
    if (rotateAfter)
        rotate();
}

// A task that delivered its final result is done and is cancelled; any other goes on decoding the audio it was
// given into its own piece (see settleRunningTask). Its audio is ended and a finished task cancelled only once the
// lock is released: cancelling waits for a result being delivered at that moment, and that delivery may be waiting
// for the lock. Raising the generation under the lock is what tells the old task's deliveries from the new one's.
void SpeechCaptureChannel::rotate() {
    QString text;
    std::optional<RecordingError> failure;
    std::shared_ptr<platform::SpeechRecognitionTask> oldTask;
    std::shared_ptr<platform::SpeechAudioRequest> oldRequest;
    bool finished = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_active)
            return;
        finished = m_finalDelivered;
        if (finished)
            commitPartial();
        else
            settleRunningTask();
        m_finalDelivered = false;
        oldTask = std::exchange(m_task, nullptr);
        oldRequest = std::exchange(m_request, nullptr);
        m_audio.reset();
        failure = startTask();
        if (failure) {
            m_active = false;
            // startTask() failed before raising the generation, so it is raised here. A settled
            // old task then delivers to its piece, and a finished one is ignored.
            ++m_generation;
        } else {
            text = fullText();
        }
    }
    if (oldTask && finished)
        oldTask->cancel();
    if (oldRequest)
        oldRequest->endAudio();
    if (failure)
        m_onError(failure->message);
    else
        m_onUpdate(text);
}

void SpeechCaptureChannel::stop() {
    QString text;
    std::shared_ptr<platform::SpeechRecognitionTask> task;
    std::shared_ptr<platform::SpeechAudioRequest> request;
    bool finished = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_active)
            return;
        m_active = false;
        finished = m_finalDelivered;
        if (finished)
            commitPartial();
        else
            settleRunningTask();
        task = std::exchange(m_task, nullptr);
        request = std::exchange(m_request, nullptr);
        m_audio.reset();
        // What the recogniser still delivers for the stopped task goes to its settling piece, never to the partial.
        ++m_generation;
        text = fullText();
    }
    if (request)
        request->endAudio();
    // An unfinished task is not cancelled: it keeps decoding into its settling piece until
    // isSettled() turns true.
    if (task && finished)
        task->cancel();
    m_onUpdate(text);
}
