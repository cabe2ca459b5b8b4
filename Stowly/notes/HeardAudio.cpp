#include "notes/HeardAudio.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr char magic[] = "StowlyHeardAudio";
constexpr quint32 version = 1;
// Samples checked a piece at a time: qChecksum takes a length of at most 4 GB.
constexpr qsizetype checksumPiece = 1 << 24;

quint32 checksumOf(const char* data, qsizetype size) {
    quint32 sum = 0;
    for (qsizetype at = 0; at < size; at += checksumPiece)
        sum = sum * 65599u + qChecksum(QByteArrayView(data + at, std::min(checksumPiece, size - at)));
    return sum;
}

} // namespace

QByteArray AudioClip::encoded() const {
    const qsizetype bytes = qsizetype(samples.size() * sizeof(float));
    QByteArray out;
    out.reserve(bytes + 64);
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData(magic, int(sizeof magic - 1));
    stream << version << qint32(sampleRate) << quint64(samples.size());
    const qsizetype start = out.size();
    out.resize(start + bytes);
    char* data = out.data() + start;
    for (size_t i = 0; i < samples.size(); ++i) {
        const quint32 bits = qToLittleEndian(std::bit_cast<quint32>(samples[i]));
        std::memcpy(data + i * sizeof bits, &bits, sizeof bits);
    }
    const quint32 sum = qToLittleEndian(checksumOf(data, bytes));
    out.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return out;
}

std::optional<AudioClip> AudioClip::decoded(const QByteArray& data) {
    constexpr qsizetype magicSize = sizeof magic - 1;
    constexpr qsizetype headerSize = magicSize + 4 + 4 + 8;
    if (data.size() < headerSize + 4 || !data.startsWith(QByteArrayView(magic, magicSize)))
        return std::nullopt;
    QDataStream stream(data.mid(magicSize, 16));
    stream.setByteOrder(QDataStream::LittleEndian);
    quint32 storedVersion = 0;
    qint32 rate = 0;
    quint64 count = 0;
    stream >> storedVersion >> rate >> count;
    if (storedVersion != version || rate <= 0 || count > quint64(data.size()) / sizeof(float) ||
        qsizetype(count * sizeof(float)) != data.size() - headerSize - 4)
        return std::nullopt;
    const char* samples = data.constData() + headerSize;
    const qsizetype bytes = qsizetype(count * sizeof(float));
    quint32 sum = 0;
    std::memcpy(&sum, samples + bytes, sizeof sum);
    if (qFromLittleEndian(sum) != checksumOf(samples, bytes))
        return std::nullopt;
    AudioClip clip;
    clip.sampleRate = rate;
    clip.samples.resize(size_t(count));
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, samples + i * sizeof bits, sizeof bits);
        clip.samples[i] = std::bit_cast<float>(qFromLittleEndian(bits));
    }
    return clip;
}

void HeardAudio::append(const float* samples, qsizetype frames, int channels, int sampleRate) {
    if (!samples || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    std::lock_guard lock(m_mutex);
    if (m_channels == 0) {
        m_channels = channels;
        m_sampleRate = sampleRate;
    } else if (m_channels != channels || m_sampleRate != sampleRate) {
        return;
    }
    for (qsizetype f = 0; f < frames; ++f) {
        if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(size_t(sampleRate));
        }
        // The same sum in the same order as the recogniser's mix-down, so the clip's samples are its samples.
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[f * channels + c];
        m_blocks.back().push_back(sum / float(channels));
    }
}

AudioClip HeardAudio::clip() const {
    AudioClip clip;
    clip.samples.reserve(sampleCount());
    std::lock_guard lock(m_mutex);
    clip.sampleRate = m_sampleRate;
    for (const auto& block : m_blocks)
        clip.samples.insert(clip.samples.end(), block.begin(), block.end());
    return clip;
}

size_t HeardAudio::sampleCount() const {
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const auto& block : m_blocks)
        count += block.size();
    return count;
}
