#pragma once

#include "platform/AudioCapture.h"

#include <QString>

#include <atomic>
#include <memory>
#include <variant>

typedef struct sf_private_tag SNDFILE;

// A WAVE file written in the capture's own format, without conversion. Writing happens on the capture's thread
// while the owner only reads the counters; closing happens after the capture has stopped, or at any time once
// writing has failed: a writer that failed never touches its file again.
class WaveFileWriter {
public:
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates the file (replacing one of that name) or answers why it could not.
    static std::variant<std::unique_ptr<WaveFileWriter>, QString> create(const QString& path,
                                                                         const platform::AudioFormat& format);

    // Appends the buffer's frames; false when they were not all written (a full disk, a write error), after which
    // nothing more is written. Allocates nothing.
    bool write(const platform::AudioBuffer& buffer);
    // Finishes the header. Safe to call twice.
    void close();

    qint64 framesWritten() const { return m_frames.load(std::memory_order_relaxed); }
    bool hasFailed() const { return m_errno.load(std::memory_order_acquire) != 0; }
    // Why writing failed, in words for the user; empty while it has not.
    QString errorString() const;

private:
    WaveFileWriter(SNDFILE* file, platform::AudioFormat format);

    SNDFILE* m_file;
    platform::AudioFormat m_format;
    std::atomic<qint64> m_frames{0};
    std::atomic<int> m_errno{0};
};
