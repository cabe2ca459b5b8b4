#pragma once

#include "platform/FrameClock.h"

#include <QPointer>

#include <vector>

// Frames that come only when the test says so: advance() moves the time and runs one frame at the new time.
class FakeFrameClock final : public platform::FrameClock {
public:
    double now() const override { return time; }
    void requestFrames(QObject* context, FrameCallback frame) override {
        m_callbacks.push_back({context, std::move(frame)});
    }

    // One frame `seconds` after the last.
    void advance(double seconds) {
        time += seconds;
        auto running = std::move(m_callbacks);
        m_callbacks.clear();
        for (auto& callback : running) {
            if (callback.context && callback.frame(time))
                m_callbacks.push_back(std::move(callback));
        }
    }
    // Frames until no callback wants another, `step` seconds apart; answers how many ran.
    int runToEnd(double step = 1.0 / 60.0) {
        int frames = 0;
        while (running() && frames < 10000) {
            advance(step);
            ++frames;
        }
        return frames;
    }
    // Callbacks that still want frames.
    int running() const {
        int count = 0;
        for (const auto& callback : m_callbacks)
            count += callback.context ? 1 : 0;
        return count;
    }

    double time = 100.0;

private:
    struct Callback {
        QPointer<QObject> context;
        FrameCallback frame;
    };
    std::vector<Callback> m_callbacks;
};
