#pragma once

#include "platform/FrameClock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace platform::linux_ {

// Frames at the display's usual 60 Hz from a precise timer on the main thread. The timer runs only while a
// callback wants frames: once the last one answers false it stops, and nothing wakes the process for frames.
class QtFrameClock final : public QObject, public FrameClock {
    Q_OBJECT
public:
    explicit QtFrameClock(QObject* parent = nullptr);

    double now() const override;
    void requestFrames(QObject* context, FrameCallback frame) override;

    bool isRunning() const { return m_timer.isActive(); }
    // Frames made since the clock was created.
    quint64 framesRun() const { return m_frames; }

private:
    void tick();

    struct Callback {
        QPointer<QObject> context;
        bool hasContext;
        FrameCallback frame;
    };
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    std::vector<Callback> m_callbacks;
    quint64 m_frames = 0;
};

} // namespace platform::linux_
