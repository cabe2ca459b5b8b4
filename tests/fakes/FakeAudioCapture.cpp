#include "FakeAudioCapture.h"

#include <QtGlobal>

#include <cstring>
#include <thread>

std::variant<platform::AudioFormat, platform::AudioError> FakeAudioCapture::prepare() {
    ++prepares;
    if (prepareError)
        return platform::AudioError{*prepareError};
    return format;
}

std::optional<platform::AudioError> FakeAudioCapture::start(BufferHandler onBuffer, ErrorHandler onError) {
    ++starts;
    startedWithVoiceProcessing = voiceProcessing;
    if (startError)
        return platform::AudioError{*startError};
    m_onBuffer = std::move(onBuffer);
    m_onError = std::move(onError);
    m_running = true;
    return std::nullopt;
}

void FakeAudioCapture::stop() {
    ++stops;
    m_running = false;
    m_onBuffer = nullptr;
    m_onError = nullptr;
}

void FakeAudioCapture::deliver(int count, double value) {
    if (!m_running)
        return;
    const qint64 samples = bufferFrames * format.channelCount;
    std::vector<unsigned char> bytes(size_t(samples) * size_t(format.bytesPerSample()));
    for (qint64 i = 0; i < samples; ++i) {
        unsigned char* at = bytes.data() + i * format.bytesPerSample();
        switch (format.sampleFormat) {
        case platform::SampleFormat::int16: {
            const qint16 s = qint16(qBound(-32768.0, value * 32768.0, 32767.0));
            std::memcpy(at, &s, sizeof s);
            break;
        }
        case platform::SampleFormat::int32: {
            const qint32 s = qint32(qBound(-2147483648.0, value * 2147483648.0, 2147483647.0));
            std::memcpy(at, &s, sizeof s);
            break;
        }
        case platform::SampleFormat::float32: {
            const float s = float(value);
            std::memcpy(at, &s, sizeof s);
            break;
        }
        }
    }
    std::thread thread([&] {
        for (int i = 0; i < count; ++i)
            m_onBuffer(platform::AudioBuffer{bytes.data(), bufferFrames, format});
    });
    thread.join();
}

void FakeAudioCapture::loseInput(const QString& message) {
    if (!m_running)
        return;
    std::thread thread([&] { m_onError(platform::AudioError{message}); });
    thread.join();
}
