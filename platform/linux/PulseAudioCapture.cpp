#include "platform/linux/PulseAudioCapture.h"

#include <QCoreApplication>

#include <cstring>

namespace platform::linux_ {

namespace {

// The nearest format we write as it comes; PulseAudio converts the others without touching rate or channels.
std::pair<pa_sample_format_t, SampleFormat> captureFormat(pa_sample_format_t source) {
    switch (source) {
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
        return {PA_SAMPLE_FLOAT32NE, SampleFormat::float32};
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
        return {PA_SAMPLE_S32NE, SampleFormat::int32};
    default:
        return {PA_SAMPLE_S16NE, SampleFormat::int16};
    }
}

QString tr(const char* text) {
    return QCoreApplication::translate("Stowly", text);
}

} // namespace

PulseAudioCapture::PulseAudioCapture(QString sourceName) : m_sourceName(std::move(sourceName)) {}

PulseAudioCapture::~PulseAudioCapture() {
    stop();
}

std::variant<AudioFormat, AudioError> PulseAudioCapture::prepare() {
    stop();
    m_connection = std::make_unique<PulseAudioConnection>();
    if (auto error = m_connection->connect()) {
        m_connection.reset();
        return AudioError{*error};
    }
    auto found = m_connection->source(m_sourceName);
    if (auto* error = std::get_if<QString>(&found)) {
        m_connection.reset();
        return AudioError{*error};
    }
    m_source = std::get<PulseAudioConnection::Source>(found);
    m_format.sampleRate = int(m_source->spec.rate);
    m_format.channelCount = m_source->spec.channels;
    m_format.sampleFormat = captureFormat(m_source->spec.format).second;
    return m_format;
}

std::optional<AudioError> PulseAudioCapture::start(BufferHandler onBuffer, ErrorHandler onError) {
    if (m_stream)
        return AudioError{tr("The microphone is already recording.")};
    if (!m_connection) {
        auto prepared = prepare();
        if (auto* error = std::get_if<AudioError>(&prepared))
            return *error;
    }
    if (m_format.sampleRate <= 0 || m_format.channelCount <= 0)
        return AudioError{tr("No microphone input is available.")};

    m_onBuffer = std::move(onBuffer);
    m_onError = std::move(onError);
    m_pending.assign(size_t(bufferFrames) * size_t(m_format.bytesPerFrame()), 0);
    m_pendingBytes = 0;
    m_stopping = false;
    m_failed = false;

    pa_sample_spec spec = m_source->spec;
    spec.format = captureFormat(spec.format).first;
    pa_threaded_mainloop* loop = m_connection->mainloop();
    PulseAudioLock lock(loop);
    pa_proplist* properties = pa_proplist_new();
    if (m_voiceProcessing)
        pa_proplist_sets(properties, "filter.want", "echo-cancel");
    m_stream = pa_stream_new_with_proplist(m_connection->context(), "Stowly recording", &spec, &m_source->channelMap,
                                           properties);
    pa_proplist_free(properties);
    if (!m_stream)
        return AudioError{m_connection->lastError()};
    pa_stream_set_state_callback(m_stream, &PulseAudioCapture::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &PulseAudioCapture::onReadable, this);
    pa_stream_set_moved_callback(m_stream, &PulseAudioCapture::onMoved, this);
    // Fragments of one buffer: the server hands over audio as soon as a buffer's worth is there, instead of its
    // default of up to two seconds, so the first words reach the file at once.
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = uint32_t(m_pending.size());
    const QByteArray name = m_source->name.toUtf8();
    if (pa_stream_connect_record(m_stream, name.constData(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        const QString why = m_connection->lastError();
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        return AudioError{tr("The microphone could not be opened (%1).").arg(why)};
    }
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    const bool answered = m_connection->waitLocked([&] {
        state = pa_stream_get_state(m_stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (state == PA_STREAM_READY) {
        m_started = true;
        return std::nullopt;
    }
    const QString why = answered ? m_connection->lastError() : tr("no answer");
    PulseAudioConnection::closeStream(m_stream);
    return AudioError{tr("The microphone could not be opened (%1).").arg(why)};
}

void PulseAudioCapture::stop() {
    if (m_connection && m_stream) {
        PulseAudioLock lock(m_connection->mainloop());
        m_stopping = true;
        m_started = false;
        PulseAudioConnection::closeStream(m_stream);
    }
    // Stopping the loop joins its thread: no handler runs after this.
    m_connection.reset();
    m_source.reset();
    m_onBuffer = nullptr;
    m_onError = nullptr;
}

void PulseAudioCapture::onReadable(pa_stream* stream, size_t, void* userdata) {
    auto* self = static_cast<PulseAudioCapture*>(userdata);
    const size_t full = self->m_pending.size();
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            self->fail(self->m_connection->lastError());
            return;
        }
        if (bytes == 0)
            break;
        // A hole (data lost by the server) is kept as silence so that the recording keeps its length.
        const auto* from = static_cast<const unsigned char*>(data);
        size_t left = bytes;
        while (left > 0) {
            const size_t n = std::min(left, full - self->m_pendingBytes);
            if (from) {
                std::memcpy(self->m_pending.data() + self->m_pendingBytes, from, n);
                from += n;
            } else {
                std::memset(self->m_pending.data() + self->m_pendingBytes, 0, n);
            }
            self->m_pendingBytes += n;
            left -= n;
            if (self->m_pendingBytes == full) {
                self->m_pendingBytes = 0;
                if (self->m_onBuffer && !self->m_failed)
                    self->m_onBuffer(AudioBuffer{self->m_pending.data(), bufferFrames, self->m_format});
            }
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioCapture::onStreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseAudioCapture*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (!PA_STREAM_IS_GOOD(state) && !self->m_stopping)
        self->fail(self->m_connection->lastError());
    PulseAudioConnection::signal(self->m_connection->mainloop());
}

// The server moves a recording whose source goes away (a microphone unplugged or removed) to its new default source.
// Another microphone records on; a monitor of an output is no microphone, and what it would record is what the
// computer plays, not the user: for a recording of a microphone that is the microphone lost.
void PulseAudioCapture::onMoved(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseAudioCapture*>(userdata);
    if (!self->m_source || self->m_source->isMonitor || self->m_stopping)
        return;
    pa_operation* op = pa_context_get_source_info_by_index(
        self->m_connection->context(), pa_stream_get_device_index(stream),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* capture = static_cast<PulseAudioCapture*>(userdata);
            if (eol == 0 && info && info->monitor_of_sink != PA_INVALID_INDEX)
                capture->fail(tr("no microphone is left"));
        },
        self);
    // Stopping disconnects the context, which cancels the lookup: its callback never meets a capture that is gone.
    if (op)
        pa_operation_unref(op);
}

void PulseAudioCapture::fail(const QString& why) {
    if (m_failed || m_stopping)
        return;
    m_failed = true;
    // Only a stream that was recording has someone to tell; a failure while opening is start()'s answer.
    if (m_onError && m_started)
        m_onError(AudioError{tr("The microphone stopped recording (%1).").arg(why)});
}

} // namespace platform::linux_
