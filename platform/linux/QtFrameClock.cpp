#include "platform/linux/QtFrameClock.h"

#include "platform/MainThread.h"

namespace platform::linux_ {

namespace {

constexpr int frameMilliseconds = 16;

} // namespace

QtFrameClock::QtFrameClock(QObject* parent) : QObject(parent) {
    m_elapsed.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(frameMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &QtFrameClock::tick);
}

double QtFrameClock::now() const {
    return double(m_elapsed.nsecsElapsed()) / 1e9;
}

void QtFrameClock::requestFrames(QObject* context, FrameCallback frame) {
    checkMainThread("QtFrameClock::requestFrames");
    m_callbacks.push_back({context, context != nullptr, std::move(frame)});
    if (!m_timer.isActive())
        m_timer.start();
}

void QtFrameClock::tick() {
    ++m_frames;
    const double t = now();
    // Callbacks may ask for frames of their own from inside a frame; those start at the next one.
    auto running = std::move(m_callbacks);
    m_callbacks.clear();
    for (auto& callback : running) {
        if (callback.hasContext && !callback.context)
            continue;
        if (callback.frame(t))
            m_callbacks.push_back(std::move(callback));
    }
    if (m_callbacks.empty())
        m_timer.stop();
}

} // namespace platform::linux_
