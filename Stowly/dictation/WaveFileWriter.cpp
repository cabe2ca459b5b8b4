/*
 * Writes captured audio to a WAVE file through libsndfile, picking 16-bit PCM, 32-bit PCM or float
 * encoding from the capture's sample format so each buffer is written as it arrives. create opens
 * the file and returns either a writer or a translated message. write runs on the capture thread
 * and stores the first failure's errno in an atomic that hasFailed and errorString read from the
 * owner's thread. close finishes the file, and the destructor also calls it.
 */
#include "dictation/WaveFileWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sndfile.h>

WaveFileWriter::WaveFileWriter(SNDFILE* file, platform::AudioFormat format) : m_file(file), m_format(format) {}

WaveFileWriter::~WaveFileWriter() {
    close();
}

std::variant<std::unique_ptr<WaveFileWriter>, QString> WaveFileWriter::create(const QString& path,
                                                                              const platform::AudioFormat& format) {
    SF_INFO info = {};
    info.samplerate = format.sampleRate;
    info.channels = format.channelCount;
    switch (format.sampleFormat) {
    case platform::SampleFormat::int16:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case platform::SampleFormat::int32:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
        break;
    case platform::SampleFormat::float32:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    }
    const QByteArray name = QFile::encodeName(path);
    // Cleared so that a nonzero errno after a failed open comes from this open; otherwise
    // libsndfile's own message for the failed open is used.
    errno = 0;
    SNDFILE* file = sf_open(name.constData(), SFM_WRITE, &info);
    if (!file) {
        const int saved = errno;
        const QString why =
            saved != 0 ? QString::fromLocal8Bit(std::strerror(saved)) : QString::fromUtf8(sf_strerror(nullptr));
        return QCoreApplication::translate("Stowly", "The recording file could not be created (%1).").arg(why);
    }
    // The peak chunk would make the header depend on the samples and cost a pass over every buffer.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<WaveFileWriter>(new WaveFileWriter(file, format));
}

bool WaveFileWriter::write(const platform::AudioBuffer& buffer) {
    // The failure first: once it is known, the owner may close the file on its own thread.
    if (hasFailed() || !m_file)
        return false;
    // Cleared so that the errno read after a short write belongs to this write.
    errno = 0;
    sf_count_t written = 0;
    switch (m_format.sampleFormat) {
    case platform::SampleFormat::int16:
        written = sf_writef_short(m_file, static_cast<const short*>(buffer.data), buffer.frameCount);
        break;
    case platform::SampleFormat::int32:
        written = sf_writef_int(m_file, static_cast<const int*>(buffer.data), buffer.frameCount);
        break;
    case platform::SampleFormat::float32:
        written = sf_writef_float(m_file, static_cast<const float*>(buffer.data), buffer.frameCount);
        break;
    }
    // Frames are counted even on a short write, and a negative result counts as none.
    m_frames.fetch_add(std::max<sf_count_t>(written, 0), std::memory_order_relaxed);
    if (written == buffer.frameCount)
        return true;
    // EIO stands in when libsndfile reported a short count without setting errno, so the stored
    // value is never zero after a failure. The release store pairs with the acquire loads in
    // hasFailed and errorString.
    m_errno.store(errno != 0 ? errno : EIO, std::memory_order_release);
    return false;
}

void WaveFileWriter::close() {
    if (m_file) {
        sf_close(m_file);
        // Nulling the handle makes a second close, including the destructor's, do nothing.
        m_file = nullptr;
    }
}

QString WaveFileWriter::errorString() const {
    const int error = m_errno.load(std::memory_order_acquire);
    if (error == 0)
        return {};
    return QCoreApplication::translate("Stowly", "The recording could not be written (%1).")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}
