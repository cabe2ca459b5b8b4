#include "platform/linux/PulseAudioConnection.h"

#include <QCoreApplication>

namespace platform::linux_ {

PulseAudioConnection::Deadline::Deadline(PulseAudioConnection& c) : connection(c) {
    event = pa_context_rttime_new(
        c.m_context, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* self = static_cast<Deadline*>(userdata);
            self->passed = true;
            signal(self->connection.m_mainloop);
        },
        this);
    // Without a timer the wait would have no end: treat that as an expired deadline.
    if (!event)
        passed = true;
}

PulseAudioConnection::Deadline::~Deadline() {
    if (event)
        pa_threaded_mainloop_get_api(connection.m_mainloop)->time_free(event);
}

PulseAudioConnection::~PulseAudioConnection() {
    disconnect();
}

QString PulseAudioConnection::lastError() const {
    return QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN));
}

int PulseAudioConnection::lastErrorCode() const {
    return m_context ? pa_context_errno(m_context) : m_connectError;
}

std::optional<QString> PulseAudioConnection::connect() {
    if (m_context)
        return std::nullopt;
    m_connectError = PA_OK;
    const auto unreachable = [](const QString& why) {
        return QCoreApplication::translate("Stowly", "The sound server could not be reached (%1).").arg(why);
    };
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return unreachable(QStringLiteral("out of memory"));
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Stowly");
    if (!m_context) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
        return unreachable(QStringLiteral("out of memory"));
    }
    pa_context_set_state_callback(
        m_context, [](pa_context*, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); }, m_mainloop);
    // Never start a sound server of our own: without one there is no microphone to record.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_mainloop) < 0) {
        const QString why = lastError();
        const int code = lastErrorCode();
        disconnect();
        m_connectError = code;
        return unreachable(why);
    }
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    bool answered;
    {
        PulseAudioLock lock(m_mainloop);
        answered = waitLocked([&] {
            state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
    }
    if (state == PA_CONTEXT_READY)
        return std::nullopt;
    const QString why = answered ? lastError() : QStringLiteral("no answer");
    const int code = answered ? lastErrorCode() : int(PA_ERR_TIMEOUT);
    disconnect();
    m_connectError = code;
    return unreachable(why);
}

std::variant<PulseAudioConnection::Source, QString> PulseAudioConnection::source(const QString& name) {
    if (!m_context)
        return QCoreApplication::translate("Stowly", "The sound server is not connected.");
    struct Lookup {
        pa_threaded_mainloop* loop;
        bool done = false;
        bool found = false;
        Source source;
    } lookup{m_mainloop, false, false, {}};
    PulseAudioLock lock(m_mainloop);
    const QByteArray utf8 = name.toUtf8();
    pa_operation* op = pa_context_get_source_info_by_name(
        m_context, utf8.constData(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* l = static_cast<Lookup*>(userdata);
            if (info && !l->found) {
                l->found = true;
                l->source.name = QString::fromUtf8(info->name);
                l->source.spec = info->sample_spec;
                l->source.channelMap = info->channel_map;
                l->source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            }
            if (eol != 0) {
                l->done = true;
                signal(l->loop);
            }
        },
        &lookup);
    if (!op)
        return lastError();
    const bool answered = waitLocked([&] { return lookup.done; });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!answered)
        return QCoreApplication::translate("Stowly", "The sound server did not answer.");
    if (!lookup.found)
        return QCoreApplication::translate("Stowly", "No microphone input is available.");
    return lookup.source;
}

void PulseAudioConnection::disconnect() {
    if (m_mainloop)
        pa_threaded_mainloop_stop(m_mainloop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

} // namespace platform::linux_
