// Voice notes and meetings on the private desktop's sound server: speech played into the microphone feed and onto
// the speakers is recognised live and stored on the recording's note; the server dropping the recorder keeps what
// was heard.
#include "dictation/TranscriptFormatter.h"
#include "frame/NotificationCenter.h"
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

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Status = NoteRecorder::Status;

namespace {

const QString spokenNote = u"remember to call the dentist about the appointment on friday"_s;
const QString mySide = u"i think we should ship the new version next week"_s;
const QString theirSide = u"the weather in the mountains was cold and windy"_s;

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

// The client ids the sound server gives Stowly's connections.
QStringList stowlyClients() {
    QProcess pactl;
    pactl.start(u"pactl"_s, {u"list"_s, u"clients"_s});
    pactl.waitForFinished();
    QStringList ids;
    QString current;
    for (const QString& line : QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto client = QRegularExpression(u"^Client #(\\d+)"_s).match(line);
        if (client.hasMatch())
            current = client.captured(1);
        else if (line.contains(u"application.name = \"Stowly\""_s))
            ids.append(current);
    }
    return ids;
}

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
        QCOMPARE(QProcess::execute(u"pactl"_s, {u"set-default-source"_s, u"mic"_s}), 0);
        QCOMPARE(QProcess::execute(u"pactl"_s, {u"set-default-sink"_s, u"speakers"_s}), 0);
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

    void serverDroppingRecorderKeepsTranscript() {
        const QString file = speech(u"note"_s, spokenNote);
        RealRecorder w;
        w.recorder.start(NoteRecordingKind::meeting);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        const QUuid target = *w.recorder.targetNoteID();
        Playback played(u"micfeed"_s, file);
        QVERIFY(played.waitUntilPlayed());
        QTRY_VERIFY_WITH_TIMEOUT(wordAccuracy(spokenNote, w.recorder.liveTranscript()) >= 0.8, 20000);

        // The server closes every connection of ours, as when it goes away.
        const QStringList clients = stowlyClients();
        QCOMPARE(clients.size(), qsizetype(2));
        for (const QString& client : clients)
            QCOMPARE(QProcess::execute(u"pactl"_s, {u"kill-client"_s, client}), 0);

        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 10000);
        qInfo("failure: %s", qPrintable(w.recorder.failureMessage()));
        QVERIFY(w.recorder.failureMessage().startsWith(u"The microphone stopped recording ("_s));
        QVERIFY(w.recorder.failureMessage().endsWith(NoteRecordingManager::transcriptKeptSuffix));
        QVERIFY(w.recorder.targetNoteID() == target);
        const QString raw = w.note(target).rawTranscript.value_or(QString());
        QVERIFY2(wordAccuracy(spokenNote, section(raw, u"You"_s)) >= 0.8, qPrintable(raw));
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);

        // The next recording works again.
        w.recorder.start(NoteRecordingKind::voiceNote);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        w.recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::idle, 10000);
    }
};

QTEST_GUILESS_MAIN(tst_NoteRecordingEndToEnd)
#include "tst_NoteRecordingEndToEnd.moc"
