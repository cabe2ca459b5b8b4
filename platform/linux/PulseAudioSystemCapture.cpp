#include "platform/linux/PulseAudioSystemCapture.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <thread>

namespace platform::linux_ {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Stowly", text);
}

} // namespace

PulseAudioSystemCapture::~PulseAudioSystemCapture() {
    stop();
}

// The steps of a start and the errors they give: connecting to the server ("Couldn't start System Audio capture."),
// finding the default output's monitor ("Couldn't identify the System Audio stream."), making the mono float stream
// ("Couldn't prepare System Audio for transcription."), connecting it to the monitor ("Couldn't create the System
// Audio device."), waiting for it to run, reading the format it got, installing the reader, and uncorking it
// ("Couldn't start the System Audio device.").
std::optional<SystemAudioError> PulseAudioSystemCapture::start(int sampleRate, BufferHandler onBuffer,
                                                               LostHandler onLost) {
    if (m_connection)
        return std::nullopt;
    m_stopping = false;
    m_lost = false;
    m_onBuffer = std::move(onBuffer);
    m_onLost = std::move(onLost);
    m_connection = std::make_unique<PulseAudioConnection>();
    if (m_connection->connect()) {
        const int status = m_connection->lastErrorCode();
        m_connection.reset();
        return SystemAudioError::withStatus(tr("Couldn\u2019t start System Audio capture."), status);
    }
    auto error = open(sampleRate);
    if (error)
        stop();
    return error;
}

std::optional<SystemAudioError> PulseAudioSystemCapture::open(int sampleRate) {
    const auto found = m_connection->source(monitorSource);
    const auto* source = std::get_if<PulseAudioConnection::Source>(&found);
    if (!source) {
        const int status = m_connection->lastErrorCode();
        return SystemAudioError::withStatus(tr("Couldn\u2019t identify the System Audio stream."),
                                            status == PA_OK ? int(PA_ERR_NOENTITY) : status);
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.channels = 1;
    spec.rate = uint32_t(std::max(sampleRate, 0));
    pa_channel_map map;
    if (!pa_sample_spec_valid(&spec) || !pa_channel_map_init_mono(&map))
        return SystemAudioError::withoutStatus(tr("Couldn\u2019t prepare System Audio for transcription."));
    // A second of silence, handed out in pieces for a hole of any length.
    m_silence.assign(size_t(spec.rate), 0.0f);
    {
        PulseAudioLock lock(m_connection->mainloop());
        m_stream = pa_stream_new(m_connection->context(), "Stowly meeting audio", &spec, &map);
        if (!m_stream)
            return SystemAudioError::withoutStatus(tr("Couldn\u2019t prepare System Audio for transcription."));
        pa_stream_set_state_callback(m_stream, &PulseAudioSystemCapture::onStreamState, this);
        // A fragment of about a tenth of a second: the transcript follows closely without waking too often.
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec));
        const QByteArray name = source->name.toUtf8();
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_record(m_stream, name.constData(), &attr, flags) < 0)
            return SystemAudioError::withStatus(tr("Couldn\u2019t create the System Audio device."),
                                                m_connection->lastErrorCode());
    }
    if (!waitUntilReady())
        return SystemAudioError::withoutStatus(tr("The System Audio device didn\u2019t become ready."));
    {
        PulseAudioLock lock(m_connection->mainloop());
        const pa_sample_spec* got = pa_stream_get_sample_spec(m_stream);
        if (!got)
            return SystemAudioError::withStatus(tr("Couldn\u2019t read the System Audio format."),
                                                m_connection->lastErrorCode());
        if (!pa_sample_spec_equal(got, &spec))
            return SystemAudioError::withoutStatus(tr("Couldn\u2019t prepare System Audio for transcription."));
        if (!m_onBuffer)
            return SystemAudioError::withoutStatus(tr("System Audio isn\u2019t configured."));
        pa_stream_set_read_callback(m_stream, &PulseAudioSystemCapture::onReadable, this);
    }
    if (auto error = uncork())
        return error;
    m_running = true;
    return std::nullopt;
}

bool PulseAudioSystemCapture::waitUntilReady() {
    for (int check = 0; check < readinessChecks; ++check) {
        {
            PulseAudioLock lock(m_connection->mainloop());
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::optional<SystemAudioError> PulseAudioSystemCapture::uncork() {
    struct Outcome {
        pa_threaded_mainloop* loop;
        bool done = false;
        bool success = false;
    } outcome{m_connection->mainloop()};
    PulseAudioLock lock(m_connection->mainloop());
    pa_operation* op = pa_stream_cork(
        m_stream, 0,
        [](pa_stream*, int success, void* userdata) {
            auto* o = static_cast<Outcome*>(userdata);
            o->done = true;
            o->success = success != 0;
            PulseAudioConnection::signal(o->loop);
        },
        &outcome);
    if (!op)
        return SystemAudioError::withStatus(tr("Couldn\u2019t start the System Audio device."),
                                            m_connection->lastErrorCode());
    const bool answered = m_connection->waitLocked([&] { return outcome.done; });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!answered || !outcome.success)
        return SystemAudioError::withStatus(tr("Couldn\u2019t start the System Audio device."),
                                            answered ? m_connection->lastErrorCode() : int(PA_ERR_TIMEOUT));
    return std::nullopt;
}

void PulseAudioSystemCapture::stop() {
    if (m_stopping.exchange(true))
        return;
    if (m_connection && m_stream) {
        PulseAudioLock lock(m_connection->mainloop());
        PulseAudioConnection::closeStream(m_stream);
    }
    m_stream = nullptr;
    // Stopping the loop joins its thread: no handler runs after this.
    m_connection.reset();
    m_onBuffer = nullptr;
    m_onLost = nullptr;
    m_running = false;
    m_stopping = false;
}

void PulseAudioSystemCapture::onReadable(pa_stream* stream, size_t, void* userdata) {
    auto* self = static_cast<PulseAudioSystemCapture*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (!self->m_stopping.load(std::memory_order_relaxed) && self->m_onBuffer) {
            const qsizetype frames = qsizetype(bytes / sizeof(float));
            if (data) {
                self->m_onBuffer(static_cast<const float*>(data), frames);
            } else {
                // A hole: what the server lost is silence, so the transcript's timing holds.
                for (qsizetype done = 0; done < frames;) {
                    const qsizetype n = std::min<qsizetype>(frames - done, qsizetype(self->m_silence.size()));
                    if (n <= 0)
                        break;
                    self->m_onBuffer(self->m_silence.data(), n);
                    done += n;
                }
            }
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioSystemCapture::onStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseAudioSystemCapture*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (!PA_STREAM_IS_GOOD(state) && self->m_running && !self->m_lost && !self->m_stopping) {
        self->m_lost = true;
        if (self->m_onLost)
            self->m_onLost(tr("The computer\u2019s audio stopped recording (%1).")
                               .arg(self->m_connection ? self->m_connection->lastError() : QString()));
    }
    PulseAudioConnection::signal(self->m_connection->mainloop());
}

} // namespace platform::linux_
