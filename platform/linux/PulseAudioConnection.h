#pragma once

#include <QString>

#include <pulse/pulseaudio.h>

#include <optional>
#include <variant>

namespace platform::linux_ {

// A connection to the sound server on a thread of its own (libpulse's threaded main loop). Every blocking wait
// on it ends after a deadline, so a hung server cannot hang the caller.
class PulseAudioConnection {
public:
    struct Source {
        QString name;
        pa_sample_spec spec{};
        pa_channel_map channelMap{};
        // A sink's monitor (what is played), not an input of its own.
        bool isMonitor = false;
    };

    static constexpr int timeoutMs = 2000;

    PulseAudioConnection() = default;
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    // An error message for the user, or none once connected.
    std::optional<QString> connect();
    bool isConnected() const { return m_context != nullptr; }
    // Looks up a source by name; PulseAudio's "@DEFAULT_SOURCE@" and "@DEFAULT_MONITOR@" name the defaults. The
    // variant holds the error message when there is no such source or the server did not answer.
    std::variant<Source, QString> source(const QString& name);
    void disconnect();

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    // The server's last error in words.
    QString lastError() const;
    // The server's last error as its code (PA_ERR_*); after a failed connect(), the code of that failure.
    int lastErrorCode() const;

    // Runs `done` under the loop's lock until it answers true, waking whenever the loop signals; false when the
    // deadline passed first. The caller holds the lock.
    template <typename Done> bool waitLocked(Done done) {
        Deadline deadline(*this);
        while (!done()) {
            if (deadline.passed)
                return false;
            pa_threaded_mainloop_wait(m_mainloop);
        }
        return true;
    }

    // Silences, disconnects and releases a record stream, and clears the pointer. The caller holds the lock.
    static void closeStream(pa_stream*& stream) {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // Wakes a waitLocked() from a callback on the loop's thread.
    static void signal(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

private:
    struct Deadline {
        explicit Deadline(PulseAudioConnection& connection);
        ~Deadline();
        PulseAudioConnection& connection;
        pa_time_event* event = nullptr;
        bool passed = false;
    };

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    int m_connectError = PA_OK;
};

// Locks a connection's loop for one scope.
class PulseAudioLock {
public:
    explicit PulseAudioLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~PulseAudioLock() { pa_threaded_mainloop_unlock(m_loop); }
    PulseAudioLock(const PulseAudioLock&) = delete;
    PulseAudioLock& operator=(const PulseAudioLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace platform::linux_
