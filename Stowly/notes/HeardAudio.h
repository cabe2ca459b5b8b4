#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A stretch of one source's audio, mono, at the rate it was heard.
struct AudioClip {
    int sampleRate = 0;
    std::vector<float> samples;

    double seconds() const { return sampleRate > 0 ? double(samples.size()) / double(sampleRate) : 0; }

    // As it is kept in the store: a header naming the format, the rate and the count, the samples as 32-bit floats
    // (little-endian), and a checksum, so that a clip cut short or changed is told from a whole one.
    QByteArray encoded() const;
    // None when `data` is not a whole clip.
    static std::optional<AudioClip> decoded(const QByteArray& data);
};

// The audio a recognition task was given, gathered while it decodes it, so that what it has not decoded yet when
// the process ends can be kept and decoded again at the next start. Channels are mixed down as the recogniser does
// (their mean), so the clip decodes to the same words. Appending comes from the audio thread and only copies into
// blocks of about a second; the clip is read on the main thread.
class HeardAudio {
public:
    // Interleaved samples; a buffer in another format than the first is dropped, as the recogniser drops it.
    void append(const float* samples, qsizetype frames, int channels, int sampleRate);
    AudioClip clip() const;
    // How many mono samples it holds.
    size_t sampleCount() const;

private:
    mutable std::mutex m_mutex;
    int m_channels = 0;
    int m_sampleRate = 0;
    std::vector<std::vector<float>> m_blocks;
};
