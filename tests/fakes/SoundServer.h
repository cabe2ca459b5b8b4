#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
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

// Runs pactl with its output dropped; its exit code.
inline int pactl(const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A sound server of the test's own, with the same sinks and microphone as the desktop's, which the test can stop
// as a crashing server stops, start again, or take devices away from. While it lives, this process and the programs
// it starts use it.
class Private {
public:
    Private() {
        m_previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
        start();
    }
    ~Private() {
        stop();
        qputenv("PULSE_SERVER", m_previous);
    }
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;

    // Starts it (again) on the same socket; whether it runs with its devices.
    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        // The desktop's own server holds the session bus name, and a second one that finds the bus (through the
        // address or the display) gives up.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"), QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket()),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers"),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=micfeed"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-remap-source master=micfeed.monitor source_name=mic")});
        for (int i = 0; i < 100 && pactl({QStringLiteral("info")}) != 0; ++i)
            QThread::msleep(100);
        m_running = pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}) == 0 &&
                    pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) == 0;
        return m_running;
    }
    // Killed, as a crash ends it.
    void stop() {
        m_server.kill();
        m_server.waitForFinished();
        m_running = false;
    }
    // Unloads the module whose arguments contain `argument` ("source_name=mic" takes the microphone away, and the
    // server moves what recorded it to its default source left, a monitor); whether there was one.
    bool unloadModule(const QString& argument) {
        QProcess list;
        list.start(QStringLiteral("pactl"),
                   {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        list.waitForFinished();
        for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
            if (line.contains(argument.toUtf8()))
                return pactl({QStringLiteral("unload-module"), QString::fromUtf8(line.split('\t').value(0))}) == 0;
        }
        return false;
    }
    bool isRunning() const { return m_running; }
    QByteArray output() { return m_server.readAll(); }

private:
    QString socket() const { return m_dir.filePath(QStringLiteral("pulse.sock")); }

    QTemporaryDir m_dir;
    QProcess m_server;
    QByteArray m_previous;
    bool m_running = false;
};

} // namespace SoundServer
