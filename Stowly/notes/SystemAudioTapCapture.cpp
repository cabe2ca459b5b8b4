/*
 * A platform system-audio stream is started, and its buffers and loss reports are relayed through
 * a Delivery made at each start. The Delivery copies the handlers as they are at that moment.
 * stop() marks the Delivery as stopping before stopping the stream, so callbacks that arrive late
 * return without calling anything.
 */
#include "notes/SystemAudioTapCapture.h"

SystemAudioTapCapture::SystemAudioTapCapture(platform::SystemAudioCapture& capture, int sampleRate)
    : m_capture(capture), m_sampleRate(sampleRate) {}

std::optional<platform::SystemAudioError> SystemAudioTapCapture::start() {
    if (m_running)
        return std::nullopt;
    m_stopping = false;
    auto delivery = std::make_shared<Delivery>();
    delivery->onAudioBuffer = onAudioBuffer;
    delivery->onLost = onLost;
    delivery->sampleRate = m_sampleRate;
    // The capture's thread holds the delivery, never this object, so a buffer arriving during or after a stop
    // meets valid handlers and the stopping flag.
    auto error = m_capture.start(
        m_sampleRate,
        [delivery](const float* samples, qsizetype frames) {
            // Buffers with no frames never reach the handler.
            if (delivery->stopping.load(std::memory_order_acquire) || frames <= 0 || !delivery->onAudioBuffer)
                return;
            delivery->onAudioBuffer(samples, frames, delivery->sampleRate);
        },
        [delivery](const QString& message) {
            if (!delivery->stopping.load(std::memory_order_acquire) && delivery->onLost)
                delivery->onLost(message);
        });
    if (error) {
        // The stream is stopped even on failure. m_delivery and m_running stay unset, so a later
        // start() tries again.
        m_capture.stop();
        return error;
    }
    m_delivery = std::move(delivery);
    m_running = true;
    return std::nullopt;
}

void SystemAudioTapCapture::stop() {
    if (m_stopping)
        return;
    // A second stop() made while this one is under way returns at once. The flag is cleared at the
    // end so later stops work.
    m_stopping = true;
    if (m_delivery)
        m_delivery->stopping.store(true, std::memory_order_release);
    if (m_running)
        m_capture.stop();
    m_delivery.reset();
    m_running = false;
    m_stopping = false;
}
