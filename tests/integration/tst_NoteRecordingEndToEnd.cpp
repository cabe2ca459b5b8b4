// Voice notes and meetings on the private desktop's sound server: speech played into the microphone feed and onto
// the speakers is recognised live and stored on the recording's note; the server dropping the recorder keeps what
// was heard.
#include "dictation/TranscriptFormatter.h"
#include "base/NotificationCenter.h"
#include "notes/NoteRecordingManager.h"
#include "notes/NotesManager.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"
#include "platform/linux/PulseAudioSystemCapture.h"
#include "platform/linux/QtClock.h"

#include "MemoryUserDefaults.h"
#include "SoundServer.h"
#include "WordAccuracy.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Status = NoteRecorder::Status;

Q_DECLARE_METATYPE(NoteRecordingKind)

namespace {

const QString spokenNote = u"remember to call the dentist about the appointment on friday"_s;
const QString mySide = u"i think we should ship the new version next week"_s;
const QString theirSide = u"please make a shopping list of apples and pears"_s;

// The recorder put together as the application does, on a store of its own.
struct RealRecorder {
    platform::linux_::QtClock clock;
    MemoryUserDefaults defaults;
    NotesManager notes{defaults, clock};
    NotificationCenter center;
    platform::linux_::PulseAudioPermissions permissions;
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers{model};
    platform::linux_::PulseAudioCapture microphone{platform::linux_::PulseAudioCapture::defaultSource};
    platform::linux_::PulseAudioSystemCapture systemAudio;
    NoteRecordingManager recorder{notes, center,
                                  NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                                  QLocale(QLocale::English, QLocale::UnitedStates)};
    QStringList posted;

    RealRecorder() {
        for (const QString& name : {Notifications::noteRecordingDidStart, Notifications::noteRecordingDidComplete})
            center.addObserver(name, nullptr, [this, name](const QVariant& object) {
                posted.append(name + QLatin1Char(' ') + object.value<QUuid>().toString(QUuid::WithoutBraces));
            });
    }

    const NoteDocument& note(const QUuid& id) const { return notes.notes().at(notes.indexOf(id)); }
};

// Plays a file on a sink in the background; finished() once it has been played.
class Playback {
public:
    Playback(const QString& sink, const QString& file) { m_process.start(u"paplay"_s, {u"-d"_s, sink, file}); }
    bool waitUntilPlayed() {
        QElapsedTimer waited;
        waited.start();
        while (m_process.state() != QProcess::NotRunning && waited.elapsed() < 30000) {
            QCoreApplication::processEvents();
            m_process.waitForFinished(20);
        }
        return m_process.state() == QProcess::NotRunning && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// Runs pactl with its output dropped; its exit code.
int pactl(const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(u"pactl"_s, arguments);
    process.waitForFinished();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A sound server of the test's own, with the same sinks and microphone as the desktop's, which the test can stop
// as a crashing or restarted server stops. While it lives, this process and the programs it starts use it.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        const QString socket = m_dir.filePath(u"pulse.sock"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
        env.insert(u"HOME"_s, m_dir.path());
        // The desktop's own server holds the session bus name, and a second one that finds the bus (through the
        // address or the display) gives up.
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        env.remove(u"DISPLAY"_s);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(u"pulseaudio"_s,
                       {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--use-pid-file=no"_s,
                        u"--system=no"_s, u"-L"_s,
                        u"module-native-protocol-unix socket=%1 auth-anonymous=1"_s.arg(socket), u"-L"_s,
                        u"module-null-sink sink_name=speakers"_s, u"-L"_s, u"module-null-sink sink_name=micfeed"_s,
                        u"-L"_s, u"module-remap-source master=micfeed.monitor source_name=mic"_s});
        m_previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        for (int i = 0; i < 100 && pactl({u"info"_s}) != 0; ++i)
            QThread::msleep(100);
        m_running =
            pactl({u"set-default-source"_s, u"mic"_s}) == 0 && pactl({u"set-default-sink"_s, u"speakers"_s}) == 0;
    }
    ~PrivateSoundServer() {
        stop();
        qputenv("PULSE_SERVER", m_previous);
    }
    bool isRunning() const { return m_running; }
    QByteArray output() { return m_server.readAll(); }
    void stop() {
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QByteArray m_previous;
    bool m_running = false;
};

// The section of a meeting transcript that follows `heading` up to the next blank line.
QString section(const QString& transcript, const QString& heading) {
    const qsizetype at = transcript.indexOf(heading + QLatin1Char('\n'));
    if (at < 0)
        return {};
    const qsizetype from = at + heading.size() + 1;
    const qsizetype end = transcript.indexOf(u"\n\n"_s, from);
    return transcript.mid(from, end < 0 ? -1 : end - from);
}

} // namespace

class tst_NoteRecordingEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SoundServer::SteadyMicrophone> m_microphone;

    QString speech(const QString& name, const QString& text) {
        const QString path = m_dir.filePath(name + u".wav"_s);
        if (!QFile::exists(path))
            QProcess::execute(u"flite"_s, {u"-voice"_s, u"rms"_s, u"-t"_s, text, u"-o"_s, path});
        return path;
    }

private slots:
    void initTestCase() {
        QCOMPARE(pactl({u"set-default-source"_s, u"mic"_s}), 0);
        QCOMPARE(pactl({u"set-default-sink"_s, u"speakers"_s}), 0);
        m_microphone = std::make_unique<SoundServer::SteadyMicrophone>();
        QVERIFY(m_microphone->isSteady());
    }
    void cleanupTestCase() { m_microphone.reset(); }

    void voiceNoteStoresFormattedTranscript() {
        const QString file = speech(u"note"_s, spokenNote);
        RealRecorder w;
        w.recorder.start(NoteRecordingKind::voiceNote);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        const QUuid target = *w.recorder.targetNoteID();
        Playback played(u"micfeed"_s, file);
        QVERIFY(played.waitUntilPlayed());
        // The live transcript follows the speech before the user stops.
        QTRY_VERIFY_WITH_TIMEOUT(wordAccuracy(spokenNote, w.recorder.liveTranscript()) >= 0.8, 20000);
        w.recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::idle, 10000);

        const NoteDocument& note = w.note(target);
        qInfo("voice note raw: %s", qPrintable(note.rawTranscript.value_or(QString())));
        QVERIFY2(wordAccuracy(spokenNote, *note.rawTranscript) >= 0.8, qPrintable(*note.rawTranscript));
        QVERIFY2(note.rawTranscript->at(0).isUpper() && note.rawTranscript->endsWith(QLatin1Char('.')),
                 qPrintable(*note.rawTranscript));
        QCOMPARE(*note.polishedTranscript, formatTranscript(*note.rawTranscript, true).formatted.trimmed());
        QVERIFY(note.body.startsWith(u"Voice Note \u2014 "_s));
        QVERIFY(note.body.endsWith(*note.polishedTranscript));
        const QString id = target.toString(QUuid::WithoutBraces);
        QCOMPARE(w.posted, (QStringList{Notifications::noteRecordingDidStart + QLatin1Char(' ') + id,
                                        Notifications::noteRecordingDidComplete + QLatin1Char(' ') + id}));
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);
    }

    void meetingHearsBothSides() {
        const QString mine = speech(u"mine"_s, mySide);
        const QString theirs = speech(u"theirs"_s, theirSide);
        RealRecorder w;
        w.recorder.start(NoteRecordingKind::meeting);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        QVERIFY2(!w.recorder.notice(), qPrintable(w.recorder.notice().value_or(QString())));
        QVERIFY(w.recorder.isSystemAudioRunning());
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 2);
        const QUuid target = *w.recorder.targetNoteID();

        // Both sides talk at once.
        Playback me(u"micfeed"_s, mine);
        Playback them(u"speakers"_s, theirs);
        QVERIFY(me.waitUntilPlayed());
        QVERIFY(them.waitUntilPlayed());
        QTRY_VERIFY_WITH_TIMEOUT(
            wordAccuracy(mySide + QLatin1Char(' ') + theirSide,
                         QString(w.recorder.liveTranscript()).remove(u"You:"_s).remove(u"Meeting:"_s)) >= 0.8,
            30000);
        w.recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::idle, 10000);

        const NoteDocument& note = w.note(target);
        const QString raw = note.rawTranscript.value_or(QString());
        qInfo("meeting raw: %s", qPrintable(QString(raw).replace(QLatin1Char('\n'), u"\\n"_s)));
        QVERIFY(raw.startsWith(u"You\n"_s));
        QVERIFY2(wordAccuracy(mySide, section(raw, u"You"_s)) >= 0.8, qPrintable(raw));
        QVERIFY2(wordAccuracy(theirSide, section(raw, u"Meeting audio"_s)) >= 0.8, qPrintable(raw));
        // Meetings keep the words as heard.
        QCOMPARE(*note.polishedTranscript, formatTranscript(raw, false).formatted);
        QVERIFY(note.body.startsWith(u"Meeting \u2014 "_s));
        QCOMPARE(w.posted.size(), qsizetype(2));
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);
    }

    void serverGoingAwayKeepsTranscript() {
        const QString file = speech(u"note"_s, spokenNote);
        PrivateSoundServer server;
        QVERIFY2(server.isRunning(), server.output().constData());
        RealRecorder w;
        w.recorder.start(NoteRecordingKind::meeting);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        QVERIFY(w.recorder.isSystemAudioRunning());
        const QUuid target = *w.recorder.targetNoteID();
        Playback played(u"micfeed"_s, file);
        QVERIFY(played.waitUntilPlayed());
        QTRY_VERIFY_WITH_TIMEOUT(wordAccuracy(spokenNote, w.recorder.liveTranscript()) >= 0.8, 20000);

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 10000);
        qInfo("failure: %s", qPrintable(w.recorder.failureMessage()));
        QVERIFY(w.recorder.failureMessage().startsWith(u"The microphone stopped recording ("_s));
        QVERIFY(w.recorder.failureMessage().endsWith(NoteRecordingManager::transcriptKeptSuffix));
        QVERIFY(w.recorder.targetNoteID() == target);
        const QString raw = w.note(target).rawTranscript.value_or(QString());
        QVERIFY2(wordAccuracy(spokenNote, section(raw, u"You"_s)) >= 0.8, qPrintable(raw));

        // Without a server a new recording fails at once, with the reason.
        w.recorder.start(NoteRecordingKind::voiceNote);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 20000);
        qInfo("without a server: %s", qPrintable(w.recorder.failureMessage()));
        QCOMPARE(w.recorder.failureMessage(), NoteRecordingManager::soundServerUnreachableMessage);
    }

    void withoutASoundServerNeitherKindStarts_data() {
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::newRow("voice note") << NoteRecordingKind::voiceNote;
        QTest::newRow("meeting") << NoteRecordingKind::meeting;
    }
    void withoutASoundServerNeitherKindStarts() {
        QFETCH(NoteRecordingKind, kind);
        const QByteArray server = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_dir.filePath(u"no-server"_s)));
        RealRecorder w;
        const qsizetype notesBefore = w.notes.notes().size();
        w.recorder.start(kind);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 20000);
        QCOMPARE(w.recorder.failureMessage(), NoteRecordingManager::soundServerUnreachableMessage);
        QCOMPARE(w.notes.notes().size(), notesBefore);
        QVERIFY(w.posted.isEmpty());
        // The next try, with the server still away, says the same.
        w.recorder.start(kind);
        QCOMPARE(w.recorder.status(), Status::requestingPermission);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 20000);
        QCOMPARE(w.recorder.failureMessage(), NoteRecordingManager::soundServerUnreachableMessage);
    }
};

QTEST_GUILESS_MAIN(tst_NoteRecordingEndToEnd)
#include "tst_NoteRecordingEndToEnd.moc"
