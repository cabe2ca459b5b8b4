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

// Lets the kind sit in a QVariant, which QTest::addColumn and QFETCH need for the data-driven
// cases below.
Q_DECLARE_METATYPE(NoteRecordingKind)

namespace {

const QString spokenNote = u"remember to call the dentist about the appointment on friday"_s;
// mySide is always played into the microphone feed and theirSide onto the speakers, so a meeting
// transcript should hold each under its own heading.
const QString mySide = u"i think we should ship the new version next week"_s;
const QString theirSide = u"please make a shopping list of apples and pears"_s;
// A short phrase, the last thing said before the audio is lost.
const QString shortPhrase = u"buy milk and eggs"_s;
// One utterance of about ten seconds, no pause in it long enough to end it: the decoder is still behind at its end.
const QString longUtterance =
    u"please make a shopping list of apples and pears and bread and milk and remember to call the dentist about the "
    "appointment on friday and send the report to the team before noon"_s;

// The recorder put together as the application does, on a store of its own.
struct RealRecorder {
    // Members are built in declaration order, so each one's constructor arguments exist before it
    // does: the clock and defaults before the notes, the model before the recognisers, and every
    // seam before the recorder that takes them.
    platform::linux_::QtClock clock;
    MemoryUserDefaults defaults;
    NotesManager notes{defaults, clock};
    NotificationCenter center;
    platform::linux_::PulseAudioPermissions permissions;
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers{model};
    // Captures from the server's default source, which initTestCase and the loss test set to
    // "mic", so sound played on micfeed reaches it.
    platform::linux_::PulseAudioCapture microphone{platform::linux_::PulseAudioCapture::defaultSource};
    platform::linux_::PulseAudioSystemCapture systemAudio;
    NoteRecordingManager recorder{notes, center,
                                  NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                                  QLocale(QLocale::English, QLocale::UnitedStates)};
    // Each start or completion notification, as "name uuid", in the order posted, so a test can
    // compare the whole sequence at once.
    QStringList posted;

    RealRecorder() {
        for (const QString& name : {Notifications::noteRecordingDidStart, Notifications::noteRecordingDidComplete})
            center.addObserver(name, nullptr, [this, name](const QVariant& object) {
                posted.append(name + QLatin1Char(' ') + object.value<QUuid>().toString(QUuid::WithoutBraces));
            });
    }

    // at() needs the note to exist; the loss test checks indexOf before it calls this.
    const NoteDocument& note(const QUuid& id) const { return notes.notes().at(notes.indexOf(id)); }
};

// Plays a file on a sink in the background; finished() once it has been played.
class Playback {
public:
    // paplay plays the file on the sink given after -d and exits when done.
    Playback(const QString& sink, const QString& file) { m_process.start(u"paplay"_s, {u"-d"_s, sink, file}); }
    // Polls for at most 30 seconds, running this thread's events between 20 ms waits so the
    // recorder keeps working while the sound plays; true only if paplay ended with exit code 0,
    // and a timeout leaves it running and gives false.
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

using SoundServer::pactl;

// Has the server drop this process's recording stream of that name ("Stowly meeting audio"), as it drops a stream
// it can no longer serve; whether it did.
bool killRecordingStream(const QString& name) {
    using platform::linux_::PulseAudioConnection;
    PulseAudioConnection connection;
    // A non-zero result from connect() means no connection, so nothing is killed.
    if (connection.connect())
        return false;
    // Shared with both C callbacks through the userdata pointer; it lives on this stack frame
    // until both waits have ended. index stays PA_INVALID_INDEX unless a stream matches, which
    // makes the function give false.
    struct Answer {
        pa_threaded_mainloop* loop;
        QByteArray name;
        uint32_t index = PA_INVALID_INDEX;
        bool done = false;
        bool killed = false;
    } answer{connection.mainloop(), name.toUtf8()};
    // Held while operations are issued and awaited; the callbacks run on the loop's thread and
    // wake the waiter through signal().
    platform::linux_::PulseAudioLock lock(connection.mainloop());
    pa_operation* op = pa_context_get_source_output_info_list(
        connection.context(),
        [](pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
            auto* a = static_cast<Answer*>(userdata);
            // Matches by name and only outputs that belong to a client; if several match, the last
            // one listed wins.
            if (info && info->name && a->name == info->name && info->client != PA_INVALID_INDEX)
                a->index = info->index;
            // A non-zero eol ends the list, and it comes with no info, which is why info is
            // checked first.
            if (eol != 0) {
                a->done = true;
                PulseAudioConnection::signal(a->loop);
            }
        },
        &answer);
    // False when the operation could not be issued or the wait did not see the list end.
    const bool listed = op && connection.waitLocked([&] { return answer.done; });
    if (op)
        pa_operation_unref(op);
    if (!listed || answer.index == PA_INVALID_INDEX)
        return false;
    // Cleared so the second wait is not satisfied by the first answer.
    answer.done = false;
    // The server ends that recording stream itself, so the recorder meets the loss as it would
    // meet a stream the server can no longer serve.
    op = pa_context_kill_source_output(
        connection.context(), answer.index,
        [](pa_context*, int success, void* userdata) {
            auto* a = static_cast<Answer*>(userdata);
            a->killed = success != 0;
            a->done = true;
            PulseAudioConnection::signal(a->loop);
        },
        &answer);
    const bool answered = op && connection.waitLocked([&] { return answer.done; });
    if (op)
        pa_operation_unref(op);
    // True only if the server answered and reported success.
    return answered && answer.killed;
}

// The section of a meeting transcript that follows `heading` up to the next blank line.
QString section(const QString& transcript, const QString& heading) {
    // Only a heading followed by a line break counts, so the live transcript's "You:" never
    // matches. Example: "You\nhello there\n\nMeeting audio\napples" with "You" gives at 0, from 4,
    // end 15, hence "hello there"; with "Meeting audio" no blank line follows, so the rest,
    // "apples", is returned.
    const qsizetype at = transcript.indexOf(heading + QLatin1Char('\n'));
    if (at < 0)
        return {};
    const qsizetype from = at + heading.size() + 1;
    const qsizetype end = transcript.indexOf(u"\n\n"_s, from);
    return transcript.mid(from, end < 0 ? -1 : end - from);
}

} // namespace

// Runs the recorder against a real sound server and speech synthesised at run time, checking the
// stored notes, notifications and leftover streams.
class tst_NoteRecordingEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made once in initTestCase, after the default devices are set, and released in
    // cleanupTestCase.
    std::unique_ptr<SoundServer::SteadyMicrophone> m_microphone;

    // The name is the cache key: a file made once in the temporary directory is reused by every
    // later test, so each name must always be asked for with the same text, as every call here
    // does.
    QString speech(const QString& name, const QString& text) {
        const QString path = m_dir.filePath(name + u".wav"_s);
        if (!QFile::exists(path))
            QProcess::execute(u"flite"_s, {u"-voice"_s, u"rms"_s, u"-t"_s, text, u"-o"_s, path});
        return path;
    }

private slots:
    void initTestCase() {
        // The recorder records from the defaults, so these two names decide what it hears: micfeed
        // reaches it through "mic", and sound played on "speakers" is expected as the computer's
        // side.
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
        // start() does not record at once; status passes through requesting permission first, and
        // the target note is read only once recording.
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
        // The stored raw transcript is already a sentence: capital first letter, full stop at the
        // end.
        QVERIFY2(note.rawTranscript->at(0).isUpper() && note.rawTranscript->endsWith(QLatin1Char('.')),
                 qPrintable(*note.rawTranscript));
        // Voice notes are polished with the formatter's true flag and trimmed, unlike meetings
        // below.
        QCOMPARE(*note.polishedTranscript, formatTranscript(*note.rawTranscript, true).formatted.trimmed());
        QVERIFY(note.body.startsWith(u"Voice Note \u2014 "_s));
        QVERIFY(note.body.endsWith(*note.polishedTranscript));
        const QString id = target.toString(QUuid::WithoutBraces);
        // Exactly one start and one completion, both carrying the note's id, in that order.
        QCOMPARE(w.posted, (QStringList{Notifications::noteRecordingDidStart + QLatin1Char(' ') + id,
                                        Notifications::noteRecordingDidComplete + QLatin1Char(' ') + id}));
        // Stopping leaves none of the recorder's streams on the server.
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);
    }

    void meetingHearsBothSides() {
        const QString mine = speech(u"mine"_s, mySide);
        const QString theirs = speech(u"theirs"_s, theirSide);
        RealRecorder w;
        w.recorder.start(NoteRecordingKind::meeting);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        // No notice means both captures came up; its text is printed if one did not.
        QVERIFY2(!w.recorder.notice(), qPrintable(w.recorder.notice().value_or(QString())));
        QVERIFY(w.recorder.isSystemAudioRunning());
        // One stream for the microphone and one for the computer's audio.
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 2);
        const QUuid target = *w.recorder.targetNoteID();

        // Both sides talk at once.
        Playback me(u"micfeed"_s, mine);
        Playback them(u"speakers"_s, theirs);
        QVERIFY(me.waitUntilPlayed());
        QVERIFY(them.waitUntilPlayed());
        // The live transcript labels the speakers "You:" and "Meeting:"; the labels are stripped
        // so only words are scored.
        QTRY_VERIFY_WITH_TIMEOUT(
            wordAccuracy(mySide + QLatin1Char(' ') + theirSide,
                         QString(w.recorder.liveTranscript()).remove(u"You:"_s).remove(u"Meeting:"_s)) >= 0.8,
            30000);
        w.recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::idle, 10000);

        const NoteDocument& note = w.note(target);
        const QString raw = note.rawTranscript.value_or(QString());
        qInfo("meeting raw: %s", qPrintable(QString(raw).replace(QLatin1Char('\n'), u"\\n"_s)));
        // The stored form puts each heading on its own line, the microphone's "You" first, which
        // is what section() relies on.
        QVERIFY(raw.startsWith(u"You\n"_s));
        QVERIFY2(wordAccuracy(mySide, section(raw, u"You"_s)) >= 0.8, qPrintable(raw));
        QVERIFY2(wordAccuracy(theirSide, section(raw, u"Meeting audio"_s)) >= 0.8, qPrintable(raw));
        // Meetings keep the words as heard.
        QCOMPARE(*note.polishedTranscript, formatTranscript(raw, false).formatted);
        QVERIFY(note.body.startsWith(u"Meeting \u2014 "_s));
        QCOMPARE(w.posted.size(), qsizetype(2));
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);
    }

    // The microphone going away ends the recording, never the words: what it had captured is decoded to the end,
    // also words the recogniser had not reached yet (a short phrase is decoded only once it is over), and stored on
    // the note with the reason. Lost at the very start, the note is empty and says why; lost as the user stops, the
    // stop finishes as ever. Either way the next recording starts once a server is back, and fails at once without.
    void aLostMicrophoneKeepsEveryWordCaptured_data() {
        // kind is what is recorded, loss is how the microphone goes, moment is when it goes.
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("moment");
        QTest::newRow("meeting, server killed while the last words are decoded")
            << NoteRecordingKind::meeting << "server killed"
            << "last words";
        QTest::newRow("voice note, microphone removed while the last words are decoded")
            << NoteRecordingKind::voiceNote << "microphone removed"
            << "last words";
        QTest::newRow("voice note, server killed at the end of a long utterance")
            << NoteRecordingKind::voiceNote << "server killed"
            << "long utterance";
        QTest::newRow("meeting, server killed at the start") << NoteRecordingKind::meeting << "server killed"
                                                             << "start";
        QTest::newRow("voice note, server killed as the user stops") << NoteRecordingKind::voiceNote << "server killed"
                                                                     << "stop";
    }
    void aLostMicrophoneKeepsEveryWordCaptured() {
        QFETCH(NoteRecordingKind, kind);
        QFETCH(QString, loss);
        QFETCH(QString, moment);
        // This case runs against this server object, which it stops or strips of its "mic" source
        // below.
        SoundServer::Private server;
        QVERIFY2(server.isRunning(), server.output().constData());
        RealRecorder w;
        w.recorder.start(kind);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        // Only a meeting starts the computer's audio as well.
        QCOMPARE(w.recorder.isSystemAudioRunning(), kind == NoteRecordingKind::meeting);
        const QUuid target = *w.recorder.targetNoteID();
        QStringList said;
        // What is played before the loss is what must survive it; at "start" nothing is said and
        // said stays empty.
        if (moment == u"long utterance"_s) {
            Playback played(u"micfeed"_s, speech(u"long"_s, longUtterance));
            QVERIFY(played.waitUntilPlayed());
            said = {longUtterance};
        } else if (moment != u"start"_s) {
            Playback first(u"micfeed"_s, speech(u"note"_s, spokenNote));
            QVERIFY(first.waitUntilPlayed());
            QTRY_VERIFY_WITH_TIMEOUT(wordAccuracy(spokenNote, w.recorder.liveTranscript()) >= 0.8, 20000);
            Playback last(u"micfeed"_s, speech(u"short"_s, shortPhrase));
            QVERIFY(last.waitUntilPlayed());
            said = {spokenNote, shortPhrase};
        }
        // Either the whole server goes, or only the "mic" source the recorder is reading.
        if (loss == u"server killed"_s)
            server.stop();
        else
            QVERIFY(server.unloadModule(u"source_name=mic"_s));
        // The stop comes before the recorder heard of the loss.
        if (moment == u"stop"_s)
            w.recorder.stop();

        // Only the "stop" moment ends idle, because the stop reaches the recorder before the loss
        // does; every other moment ends failed.
        const Status ended = moment == u"stop"_s ? Status::idle : Status::failed;
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), ended, 40000);
        QVERIFY(w.notes.indexOf(target) >= 0);
        const QString raw = w.note(target).rawTranscript.value_or(QString());
        // In a meeting the microphone's words sit under "You"; a voice note is the microphone
        // alone.
        const QString mine = kind == NoteRecordingKind::meeting ? section(raw, u"You"_s) : raw;
        qInfo("stored: %s", qPrintable(QString(raw).replace(QLatin1Char('\n'), u"\\n"_s)));
        if (ended == Status::failed) {
            qInfo("failure: %s", qPrintable(w.recorder.failureMessage()));
            QVERIFY(w.recorder.failureMessage().startsWith(u"The microphone stopped recording ("_s));
            QVERIFY(w.recorder.failureMessage().endsWith(NoteRecordingManager::transcriptKeptSuffix));
            // The failed recording still points at its note, which holds the kept words.
            QVERIFY(w.recorder.targetNoteID() == target);
        }
        if (said.isEmpty())
            QVERIFY2(wordsOf(raw).isEmpty(), qPrintable(raw));
        // 0.75 rather than 0.8 because the short phrase is only decoded once it ends, right as the
        // audio is lost.
        for (const QString& words : said)
            QVERIFY2(wordAccuracy(words, mine) >= 0.75, qPrintable(raw));
        QCOMPARE(SoundServer::stowlyRecordingStreams(), 0);

        // Without a microphone a new recording fails at once, with the reason; with one back it records.
        w.recorder.start(NoteRecordingKind::voiceNote);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 20000);
        qInfo("without a microphone: %s", qPrintable(w.recorder.failureMessage()));
        if (loss == u"server killed"_s) {
            QCOMPARE(w.recorder.failureMessage(), NoteRecordingManager::soundServerUnreachableMessage);
            server.stop();
            QVERIFY2(server.start(), server.output().constData());
        } else {
            // Rebuilds "mic" as a remap of micfeed's monitor, the way the feed reaches it, and
            // makes it the default again.
            QVERIFY(pactl({u"load-module"_s, u"module-remap-source"_s, u"master=micfeed.monitor"_s,
                           u"source_name=mic"_s}) == 0);
            QCOMPARE(pactl({u"set-default-source"_s, u"mic"_s}), 0);
        }
        // The same recorder object records again, so a loss leaves it fit for the next start.
        w.recorder.start(NoteRecordingKind::voiceNote);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        w.recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::idle, 20000);
    }

    // Only the computer's side of a meeting goes away (the server drops its stream): its words heard so far, those
    // still being decoded among them, stay in the transcript, and the meeting goes on with the microphone.
    void aMeetingWhoseComputerAudioGoesKeepsItsWords() {
        SoundServer::Private server;
        QVERIFY2(server.isRunning(), server.output().constData());
        RealRecorder w;
        w.recorder.start(NoteRecordingKind::meeting);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::recording, 20000);
        QVERIFY(w.recorder.isSystemAudioRunning());
        const QUuid target = *w.recorder.targetNoteID();
        Playback them(u"speakers"_s, speech(u"theirs"_s, theirSide));
        QVERIFY(them.waitUntilPlayed());
        Playback last(u"speakers"_s, speech(u"short"_s, shortPhrase));
        QVERIFY(last.waitUntilPlayed());
        // Drops only the computer-audio stream; the microphone stream stays.
        QVERIFY(killRecordingStream(u"Stowly meeting audio"_s));
        // The loss is reported as a notice while the meeting keeps recording.
        QTRY_VERIFY_WITH_TIMEOUT(
            w.recorder.notice().value_or(QString()).endsWith(NoteRecordingManager::systemAudioLostSuffix), 10000);
        QCOMPARE(w.recorder.status(), Status::recording);
        Playback me(u"micfeed"_s, speech(u"mine"_s, mySide));
        QVERIFY(me.waitUntilPlayed());
        QTRY_VERIFY_WITH_TIMEOUT(wordAccuracy(mySide, w.recorder.liveTranscript()) >= 0.8, 20000);
        w.recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::idle, 40000);
        const QString raw = w.note(target).rawTranscript.value_or(QString());
        qInfo("stored: %s", qPrintable(QString(raw).replace(QLatin1Char('\n'), u"\\n"_s)));
        QVERIFY2(wordAccuracy(mySide, section(raw, u"You"_s)) >= 0.8, qPrintable(raw));
        QVERIFY2(wordAccuracy(theirSide, section(raw, u"Meeting audio"_s)) >= 0.8, qPrintable(raw));
        // The short phrase, played just before the stream was dropped, is still kept.
        QVERIFY2(wordAccuracy(shortPhrase, section(raw, u"Meeting audio"_s)) >= 0.75, qPrintable(raw));
    }

    void withoutASoundServerNeitherKindStarts_data() {
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::newRow("voice note") << NoteRecordingKind::voiceNote;
        QTest::newRow("meeting") << NoteRecordingKind::meeting;
    }
    void withoutASoundServerNeitherKindStarts() {
        QFETCH(NoteRecordingKind, kind);
        const QByteArray server = qgetenv("PULSE_SERVER");
        // Restores the address on every exit, including a failed QCOMPARE returning early;
        // declared before w, so the recorder is destroyed first, while the address is still
        // unreachable.
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        // A socket path in the test's own directory where no server listens; w is built after this
        // so its connections use it.
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_dir.filePath(u"no-server"_s)));
        RealRecorder w;
        const qsizetype notesBefore = w.notes.notes().size();
        w.recorder.start(kind);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 20000);
        QCOMPARE(w.recorder.failureMessage(), NoteRecordingManager::soundServerUnreachableMessage);
        // A start that cannot reach the server adds no note and posts nothing.
        QCOMPARE(w.notes.notes().size(), notesBefore);
        QVERIFY(w.posted.isEmpty());
        // The next try, with the server still away, says the same.
        w.recorder.start(kind);
        // start() does not reuse the earlier failure: it asks for permission again before failing
        // the same way.
        QCOMPARE(w.recorder.status(), Status::requestingPermission);
        QTRY_COMPARE_WITH_TIMEOUT(w.recorder.status(), Status::failed, 20000);
        QCOMPARE(w.recorder.failureMessage(), NoteRecordingManager::soundServerUnreachableMessage);
    }
};

// Runs under a QCoreApplication with no GUI; its event loop is what the QTRY waits and the Qt-side
// capture code run on.
QTEST_GUILESS_MAIN(tst_NoteRecordingEndToEnd)
#include "tst_NoteRecordingEndToEnd.moc"
