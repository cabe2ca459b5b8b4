#pragma once

#include <QProcess>
#include <QThread>

// The private desktop's PulseAudio, seen through pactl.
namespace SoundServer {

// The recording streams Stowly has open on the server (the microphone's own remapping is one of the server's).
inline int stowlyRecordingStreams() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    pactl.waitForFinished();
    return int(pactl.readAllStandardOutput().count("application.name = \"Stowly\""));
}

inline bool isPlaying() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished();
    return !pactl.readAllStandardOutput().trimmed().isEmpty();
}

// Silence played into the microphone feed at a low latency while it lives. A null sink with nothing playing
// renders two seconds ahead in one block, so its monitor (the virtual microphone) delivers in bursts; fed like
// this it delivers steadily, as a real microphone does.
class SteadyMicrophone {
public:
    SteadyMicrophone() {
        m_feed.start(QStringLiteral("pacat"),
                     {QStringLiteral("-d"), QStringLiteral("micfeed"), QStringLiteral("--latency-msec=10"),
                      QStringLiteral("--raw"), QStringLiteral("/dev/zero")});
        if (!m_feed.waitForStarted())
            return;
        for (int i = 0; i < 50 && !isPlaying(); ++i)
            QThread::msleep(100);
        // The block the sink rendered before the feed came in runs out.
        QThread::msleep(2100);
        m_steady = isPlaying();
    }
    ~SteadyMicrophone() {
        m_feed.kill();
        m_feed.waitForFinished();
    }
    bool isSteady() const { return m_steady; }

private:
    QProcess m_feed;
    bool m_steady = false;
};

} // namespace SoundServer
