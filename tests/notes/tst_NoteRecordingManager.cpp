// The note recorder on fakes and the fake clock: its states, the permission and set-up failures, the live
// transcript, rotation, the stored transcript of voice notes and meetings, and what is kept when an input goes away.
#include "notes/NoteRecordingManager.h"

#include "dictation/TranscriptFormatter.h"

#include "RecorderWorld.h"

#include "base/RecordCoding.h"
#include "platform/AudioCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

using namespace Qt::StringLiterals;
using Status = NoteRecorder::Status;
using platform::SpeechAuthorization;

// Registered so these enums can be data columns read back with `QFETCH`.
Q_DECLARE_METATYPE(NoteRecordingKind)
Q_DECLARE_METATYPE(platform::SpeechAuthorization)

namespace {

// The notifications the recorder posted, in order, with their objects.
struct Posts {
    // Each entry pairs the notification name with the object it was posted with. The tests read
    // that object back as the target note's `QUuid`.
    QList<QPair<QString, QVariant>> seen;
    // Only the start and completion notifications are observed. The lambda captures `this`, so a
    // `Posts` must stay alive for as long as the centre can post to it; each test declares it
    // right after its world.
    explicit Posts(NotificationCenter& center) {
        for (const QString& name : {Notifications::noteRecordingDidStart, Notifications::noteRecordingDidComplete})
            center.addObserver(name, nullptr, [this, name](const QVariant& object) { seen.append({name, object}); });
    }
};

// How many samples a task's audio comes to once kept: mono, at the rate the recogniser decodes.
qsizetype keptCount(FakeSpeechAudioRequest& request) {
    // Frames are interleaved samples divided by channels, with both divisors held at one or more
    // against a zero format. The frame count is then rescaled to `keptRate` and rounded. For
    // example, 96000 stereo samples at 48000 Hz are 48000 frames, one second, which comes to
    // exactly `keptRate` samples.
    const qsizetype frames = request.samples.size() / std::max(request.channels, 1);
    return qsizetype(std::llround(double(frames) * HeardAudio::keptRate / std::max(request.sampleRate, 1)));
}

// Returns null when the id is not among the notes; otherwise it returns a pointer into the list,
// which holds only until the list next changes.
const NoteDocument* noteWith(const NotesManager& notes, const QUuid& id) {
    const qsizetype i = notes.indexOf(id);
    return i < 0 ? nullptr : &notes.notes().at(i);
}

} // namespace

class tst_NoteRecordingManager : public QObject {
    Q_OBJECT
private slots:
    void voiceNoteFromStartToStoredTranscript() {
        RecorderWorld w;
        Posts posts(w.center);
        const qsizetype notesBefore = w.notes.notes().size();
        // `start` is synchronous only as far as asking for permission; `settle` runs the pending
        // events in which the permission is answered and capture begins.
        w.recorder.start(NoteRecordingKind::voiceNote);
        QCOMPARE(w.recorder.status(), Status::requestingPermission);
        QVERIFY(w.recorder.kind() == NoteRecordingKind::voiceNote);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.status(), Status::recording);
        QVERIFY(w.microphone.isRunning());
        // A voice note uses neither voice processing nor system audio, and it opens exactly one
        // recognition task.
        QVERIFY(!w.microphone.startedWithVoiceProcessing);
        QCOMPARE(w.systemAudio.starts, 0);
        QCOMPARE(w.recognizer().tasks.size(), 1);

        // Starting creates a note, selects it, and posts the start with the new note's id, before
        // any words are heard.
        const auto target = w.recorder.targetNoteID();
        QVERIFY(target);
        QCOMPARE(w.notes.notes().size(), notesBefore + 1);
        QCOMPARE(w.notes.selectedID(), target);
        QVERIFY(noteWith(w.notes, *target)->body.startsWith(u"Voice Note \u2014 "_s));
        QCOMPARE(posts.seen.size(), 1);
        QCOMPARE(posts.seen[0].first, Notifications::noteRecordingDidStart);
        QCOMPARE(posts.seen[0].second.value<QUuid>(), *target);

        // Three microphone buffers reach the recogniser as heard, at the microphone's own rate,
        // with none dropped or resampled on the way.
        w.microphone.deliver(3, 0.5);
        QCOMPARE(qint64(w.task(0).request->samples.size()), 3 * platform::AudioCapture::bufferFrames);
        QCOMPARE(w.task(0).request->sampleRate, w.microphone.format.sampleRate);

        w.task(0).deliver(u"so uh buy milk"_s, false);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.liveTranscript(), u"so uh buy milk"_s);
        // Sixty-one seconds passes the fifty-second rotation, so a second task, `task(1)`, now
        // takes the audio. `elapsedText` shows whole minutes and seconds.
        w.clock.advance(61.0);
        QCOMPARE(w.recorder.elapsedText(), u"01:01"_s);

        // Stopping stops the microphone at once and ends the audio of the current task, but the
        // recorder waits in processing for the last results.
        w.recorder.stop();
        QCOMPARE(w.recorder.status(), Status::processing);
        QVERIFY(!w.microphone.isRunning());
        QVERIFY(w.task(1).request->ended);
        // A result the recogniser delivers after a task's final result repeats nothing.
        w.task(1).deliver(u"so uh buy milk"_s, false);
        w.task(0).deliver(u"so uh buy milk"_s, true);
        // Completion comes only when the full `finishDelay` has passed: a hundredth of a second
        // short, the status is still processing.
        w.clock.advance(NoteRecordingManager::finishDelay - 0.01);
        QCOMPARE(w.recorder.status(), Status::processing);
        w.clock.advance(0.01);

        // Voice notes are stored with the spoken-formatting rules on (`true`), which is why
        // `formatted` differs from `raw`. The note keeps both, and its body ends with the trimmed
        // formatted text.
        const FormattedTranscript expected = formatTranscript(u"so uh buy milk"_s, true);
        QVERIFY(expected.formatted != expected.raw);
        const NoteDocument* note = noteWith(w.notes, *target);
        QCOMPARE(note->rawTranscript.value_or(QString()), expected.raw);
        QCOMPARE(note->polishedTranscript.value_or(QString()), expected.formatted.trimmed());
        QVERIFY(note->body.endsWith(expected.formatted.trimmed()));
        QCOMPARE(posts.seen.size(), 2);
        QCOMPARE(posts.seen[1].first, Notifications::noteRecordingDidComplete);
        QCOMPARE(posts.seen[1].second.value<QUuid>(), *target);

        // Completion resets every piece of per-recording state, so the next start begins from
        // nothing.
        QCOMPARE(w.recorder.status(), Status::idle);
        QVERIFY(!w.recorder.kind());
        QVERIFY(!w.recorder.targetNoteID());
        QCOMPARE(w.recorder.elapsedText(), u"00:00"_s);
        QVERIFY(w.recorder.liveTranscript().isEmpty());
        QVERIFY(!w.recorder.notice());
        QVERIFY(!w.recorder.micChannel());
    }

    // `mic` is what the microphone task hears and `system` what the system-audio task hears.
    // `live` is the joined live transcript and `raw` the stored one. Text is trimmed before use ("
    // hello there " shows as "hello there"). A side whose text is empty or only spaces is left out
    // of both forms, so "neither" yields empty strings.
    void meetingComposesBothSides_data() {
        QTest::addColumn<QString>("mic");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("raw");
        QTest::newRow("both") << u" hello there "_s << u"welcome everyone"_s
                              << u"You: hello there\nMeeting: welcome everyone"_s
                              << u"You\nhello there\n\nMeeting audio\nwelcome everyone"_s;
        QTest::newRow("microphone only") << u"hello there"_s << u""_s << u"You: hello there"_s << u"You\nhello there"_s;
        QTest::newRow("system only") << u""_s << u"welcome everyone"_s << u"Meeting: welcome everyone"_s
                                     << u"Meeting audio\nwelcome everyone"_s;
        QTest::newRow("neither") << u""_s << u"  "_s << u""_s << u""_s;
    }
    void meetingComposesBothSides() {
        QFETCH(QString, mic);
        QFETCH(QString, system);
        QFETCH(QString, live);
        QFETCH(QString, raw);
        RecorderWorld w;
        // A meeting starts system capture at the recorder's own rate and the microphone with voice
        // processing. It opens two tasks: `task(0)` for the microphone and `task(1)` for system
        // audio.
        w.startAndSettle(NoteRecordingKind::meeting);
        QCOMPARE(w.recorder.status(), Status::recording);
        QVERIFY(w.recorder.isSystemAudioRunning());
        QVERIFY(w.microphone.startedWithVoiceProcessing);
        QCOMPARE(w.systemAudio.rate, NoteRecordingManager::systemAudioSampleRate);
        QCOMPARE(w.recognizer().tasks.size(), 2);
        QVERIFY(!w.recorder.notice());
        QVERIFY(noteWith(w.notes, *w.recorder.targetNoteID())->body.startsWith(u"Meeting \u2014 "_s));

        // Two system buffers of 1600 frames reach only the system task, as 3200 mono samples at
        // 16000 Hz. The microphone task stays empty, so the sides never mix.
        w.systemAudio.deliver(2, 1600);
        QCOMPARE(w.task(1).request->samples.size(), qsizetype(3200));
        QCOMPARE(w.task(1).request->sampleRate, 16000);
        QCOMPARE(w.task(1).request->channels, 1);
        QVERIFY(w.task(0).request->samples.isEmpty());

        w.task(0).deliver(mic, false);
        w.task(1).deliver(system, false);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.liveTranscript(), live);

        const QUuid target = *w.recorder.targetNoteID();
        w.recorder.stop();
        // Stopping also ends system capture and switches voice processing off on the microphone.
        QVERIFY(!w.systemAudio.running);
        QVERIFY(!w.microphone.voiceProcessing);
        w.clock.advance(NoteRecordingManager::finishDelay);
        const NoteDocument* note = noteWith(w.notes, target);
        QCOMPARE(note->rawTranscript.value_or(QString()), raw);
        // Meetings are stored without the spoken-formatting rules.
        QCOMPARE(note->polishedTranscript.value_or(QString()), formatTranscript(raw, false).formatted);
    }

    void meetingWithoutSystemAudioRecordsMicrophone() {
        RecorderWorld w;
        // System audio that fails to start does not fail the meeting. The recorder records the
        // microphone alone, shows `microphoneOnlyNotice`, drops the system channel and ends the
        // task opened for it.
        w.systemAudio.startError = platform::SystemAudioError::withStatus(u"Couldn’t start System Audio capture."_s, 6);
        w.startAndSettle(NoteRecordingKind::meeting);
        QCOMPARE(w.recorder.status(), Status::recording);
        QCOMPARE(w.recorder.notice().value_or(QString()), NoteRecordingManager::microphoneOnlyNotice);
        QVERIFY(!w.recorder.systemChannel());
        QVERIFY(w.task(1).request->ended);
        QVERIFY(w.microphone.isRunning());

        w.task(0).deliver(u"just me"_s, false);
        const QUuid target = *w.recorder.targetNoteID();
        w.recorder.stop();
        w.clock.advance(NoteRecordingManager::finishDelay);
        // With one side heard, the stored transcript has only the "You" heading, and the notice is
        // cleared once the recording completes.
        QCOMPARE(noteWith(w.notes, target)->rawTranscript.value_or(QString()), u"You\njust me"_s);
        QVERIFY(!w.recorder.notice());
    }

    // The microphone is asked first, so its refusal means speech is never asked (0 requests).
    // Denied or restricted speech fails without a prompt. Only `notDetermined` prompts, once, and
    // a "no" answer then fails the same way.
    void refusedPermissions_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<SpeechAuthorization>("speech");
        QTest::addColumn<SpeechAuthorization>("speechAnswer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("speechRequests");
        QTest::newRow("microphone") << false << SpeechAuthorization::authorized << SpeechAuthorization::authorized
                                    << NoteRecordingManager::microphoneDeniedMessage << 0;
        QTest::newRow("speech denied") << true << SpeechAuthorization::denied << SpeechAuthorization::authorized
                                       << NoteRecordingManager::speechDeniedMessage << 0;
        QTest::newRow("speech restricted") << true << SpeechAuthorization::restricted << SpeechAuthorization::authorized
                                           << NoteRecordingManager::speechDeniedMessage << 0;
        QTest::newRow("speech prompt answered no")
            << true << SpeechAuthorization::notDetermined << SpeechAuthorization::denied
            << NoteRecordingManager::speechDeniedMessage << 1;
    }
    void refusedPermissions() {
        QFETCH(bool, microphone);
        QFETCH(SpeechAuthorization, speech);
        QFETCH(SpeechAuthorization, speechAnswer);
        QFETCH(QString, message);
        QFETCH(int, speechRequests);
        RecorderWorld w;
        Posts posts(w.center);
        w.permissions.granted = microphone;
        w.recognizers.authorization = speech;
        w.recognizers.answer = speechAnswer;
        const qsizetype notesBefore = w.notes.notes().size();
        w.startAndSettle(NoteRecordingKind::voiceNote);
        // A refused start fails before anything is made: the kind stays set, no note is created,
        // nothing is posted and the microphone never starts. The failure text also shows as the
        // notice.
        QCOMPARE(w.recorder.status(), Status::failed);
        QCOMPARE(w.recorder.failureMessage(), message);
        QCOMPARE(w.recorder.notice().value_or(QString()), message);
        QVERIFY(w.recorder.kind() == NoteRecordingKind::voiceNote);
        QCOMPARE(w.recognizers.authorizationRequests, speechRequests);
        QCOMPARE(w.microphone.starts, 0);
        QCOMPARE(w.notes.notes().size(), notesBefore);
        QVERIFY(posts.seen.isEmpty());

        // `dismissFailure` is the way out of `failed`: it returns to idle and clears the kind and
        // the notice.
        w.recorder.dismissFailure();
        QCOMPARE(w.recorder.status(), Status::idle);
        QVERIFY(!w.recorder.kind());
        QVERIFY(!w.recorder.notice());
    }

    // `fault` selects which part of the world the test breaks before starting. The microphone's
    // own error texts come through as the failure message unchanged.
    void failedCaptureSetUp_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("no recogniser for the language") << 0 << NoteRecordingManager::noRecognizerMessage;
        QTest::newRow("recogniser not available") << 1 << NoteRecordingManager::noRecognizerMessage;
        QTest::newRow("not on the device") << 2 << NoteRecordingManager::noOnDeviceMessage;
        QTest::newRow("microphone without format") << 3 << NoteRecordingManager::noMicrophoneMessage;
        QTest::newRow("microphone does not start") << 4 << u"The microphone could not be opened (busy)."_s;
        QTest::newRow("sound server unreachable") << 5 << u"The sound server could not be reached (refused)."_s;
    }
    void failedCaptureSetUp() {
        QFETCH(int, fault);
        QFETCH(QString, message);
        RecorderWorld w;
        Posts posts(w.center);
        switch (fault) {
        case 0:
            w.recognizers.languages.clear();
            break;
        case 1:
            w.recognizer().available = false;
            break;
        case 2:
            w.recognizer().onDevice = false;
            break;
        case 3:
            w.microphone.format.sampleRate = 0;
            break;
        case 4:
            w.microphone.startError = u"The microphone could not be opened (busy)."_s;
            break;
        case 5:
            w.microphone.prepareError = u"The sound server could not be reached (refused)."_s;
            break;
        }
        const qsizetype notesBefore = w.notes.notes().size();
        // Each set-up failure leaves no note, no post and no capture running. Every task opened
        // before the failure has had its audio ended.
        w.startAndSettle(NoteRecordingKind::meeting);
        QCOMPARE(w.recorder.status(), Status::failed);
        QCOMPARE(w.recorder.failureMessage(), message);
        QCOMPARE(w.notes.notes().size(), notesBefore);
        QVERIFY(posts.seen.isEmpty());
        QVERIFY(!w.microphone.isRunning());
        QVERIFY(!w.systemAudio.running);
        for (const auto& task : w.recognizer().tasks)
            QVERIFY(task->request->ended);

        // A new start from the failure clears it and tries again.
        w.recognizers.languages = {QLocale::English};
        w.recognizer().available = true;
        w.recognizer().onDevice = true;
        w.microphone.format.sampleRate = 48000;
        w.microphone.startError.reset();
        w.microphone.prepareError.reset();
        w.recorder.start(NoteRecordingKind::voiceNote);
        QCOMPARE(w.recorder.status(), Status::requestingPermission);
        QVERIFY(!w.recorder.notice());
        RecorderWorld::settle();
        QCOMPARE(w.recorder.status(), Status::recording);
    }

    void operationsOutsideTheirStatusDoNothing() {
        RecorderWorld w;
        // With `answerAtOnce` off, the permission request stays pending until `answer` is called,
        // which holds the recorder in `requestingPermission`.
        w.permissions.answerAtOnce = false;
        // From idle, dismissing and stopping do nothing.
        w.recorder.dismissFailure();
        w.recorder.stop();
        QCOMPARE(w.recorder.status(), Status::idle);

        w.recorder.start(NoteRecordingKind::voiceNote);
        RecorderWorld::settle();
        QCOMPARE(w.permissions.pendingCount(), 1);
        // Waiting for the permission: neither a second start nor a stop changes anything.
        w.recorder.start(NoteRecordingKind::meeting);
        w.recorder.stop();
        w.recorder.dismissFailure();
        RecorderWorld::settle();
        QCOMPARE(w.recorder.status(), Status::requestingPermission);
        QVERIFY(w.recorder.kind() == NoteRecordingKind::voiceNote);
        // Still one pending request: the second start neither asked again nor switched the kind to
        // meeting.
        QCOMPARE(w.permissions.pendingCount(), 1);
        w.permissions.answer(true);
        QCOMPARE(w.recorder.status(), Status::recording);

        // While recording, a second start is ignored, the kind stays a voice note, and there is no
        // failure to dismiss.
        w.recorder.start(NoteRecordingKind::meeting);
        w.recorder.dismissFailure();
        RecorderWorld::settle();
        QCOMPARE(w.recorder.status(), Status::recording);
        QVERIFY(w.recorder.kind() == NoteRecordingKind::voiceNote);

        // During processing, another start and another stop are ignored: the microphone was
        // started only once, and the first stop completes on time.
        w.recorder.stop();
        w.recorder.start(NoteRecordingKind::meeting);
        w.recorder.stop();
        RecorderWorld::settle();
        QCOMPARE(w.recorder.status(), Status::processing);
        QCOMPARE(w.microphone.starts, 1);
        w.clock.advance(NoteRecordingManager::finishDelay);
        QCOMPARE(w.recorder.status(), Status::idle);
    }

    void rotationEveryFiftySecondsKeepsText() {
        RecorderWorld w;
        w.startAndSettle(NoteRecordingKind::meeting);
        w.task(0).deliver(u"first words"_s, false);
        w.task(1).deliver(u"their words"_s, false);
        // At 49.75 s there are still two tasks; the quarter second after reaches the rotation
        // point, so each side gets a new task on the same tick.
        w.clock.advance(49.75);
        QCOMPARE(w.recognizer().tasks.size(), 2);
        w.clock.advance(0.25);
        // Both channels rotated at the same tick.
        QCOMPARE(w.recognizer().tasks.size(), 4);
        // The replaced tasks were told their audio ended, and finished with what they had heard.
        QVERIFY(w.task(0).request->ended && w.task(1).request->ended);
        // The new microphone task's words follow the replaced task's final words on the same "You"
        // line. A later result from the replaced `task(0)` changes nothing.
        w.task(2).deliver(u"more words"_s, false);
        w.task(0).deliver(u"stale words"_s, false);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.liveTranscript(), u"You: first words more words\nMeeting: their words"_s);
        // The next rotation comes another fifty seconds later: six tasks in all at 100 s, shown as
        // "01:40".
        w.clock.advance(49.75);
        QCOMPARE(w.recognizer().tasks.size(), 4);
        w.clock.advance(0.25);
        QCOMPARE(w.recognizer().tasks.size(), 6);
        QCOMPARE(w.recorder.elapsedText(), u"01:40"_s);
    }

    // While recording, what has been heard reaches the store every few seconds, and nothing of the note or its
    // views changes: a kill at any moment leaves what was heard up to one interval before it, and the next start
    // puts it on the note as the end of the recording would have. The end of the recording supersedes it.
    void killWhileRecordingLeavesWhatWasHeard_data() {
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::addColumn<QString>("raw");
        QTest::newRow("voice note") << NoteRecordingKind::voiceNote << u"so uh buy milk"_s;
        QTest::newRow("meeting") << NoteRecordingKind::meeting << u"You\nso uh buy milk\n\nMeeting audio\nand bread"_s;
    }
    void killWhileRecordingLeavesWhatWasHeard() {
        QFETCH(NoteRecordingKind, kind);
        QFETCH(QString, raw);
        RecorderWorld w;
        w.startAndSettle(kind);
        const QUuid target = *w.recorder.targetNoteID();
        // What a start after a kill at this moment finds on the note.
        const auto afterKill = [&w, target] {
            MemoryUserDefaults disk = w.defaults;
            FakeClock clock;
            NotesManager restarted(disk, clock);
            const qsizetype i = restarted.indexOf(target);
            return i < 0 ? NoteDocument() : restarted.notes().at(i);
        };
        // The note is captured after one second, so later comparisons see only changes made by the
        // keeping of the transcript.
        w.clock.advance(1);
        const NoteDocument untouched = *noteWith(w.notes, target);
        QSignalSpy rowsChanged(w.notes.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy notesChanged(&w.notes, &NotesManager::notesChanged);

        w.task(0).deliver(u"so uh buy milk"_s, false);
        if (kind == NoteRecordingKind::meeting)
            w.task(1).deliver(u"and bread"_s, false);
        RecorderWorld::settle();
        // Words heard but not yet kept: a kill now would find no transcript.
        QVERIFY(!afterKill().rawTranscript);
        // After one keep interval, the restarted note carries the transcript as completion would
        // place it, with the same raw and polished text and the body joined by a blank line. The
        // live note and its model emit no change.
        w.clock.advance(NoteRecordingManager::transcriptKeepInterval);
        const FormattedTranscript formatted = formatTranscript(raw, kind == NoteRecordingKind::voiceNote);
        const NoteDocument kept = afterKill();
        QCOMPARE(kept.rawTranscript.value_or(QString()), raw);
        QCOMPARE(kept.polishedTranscript.value_or(QString()), formatted.formatted.trimmed());
        QCOMPARE(kept.body, untouched.body + u"\n\n"_s + formatted.formatted.trimmed());
        QCOMPARE(*noteWith(w.notes, target), untouched);
        QCOMPARE(rowsChanged.count(), 0);
        QCOMPARE(notesChanged.count(), 0);

        // Later words follow within one interval, and only once they changed.
        w.task(0).deliver(u"so uh buy milk and eggs"_s, false);
        RecorderWorld::settle();
        // The write count is taken before the next interval. Over four intervals only one more
        // write of the record follows, because the words changed once.
        const int writes = w.defaults.writes.count(NotesManager::recordingKey);
        w.clock.advance(NoteRecordingManager::transcriptKeepInterval);
        QVERIFY(afterKill().rawTranscript.value_or(QString()).contains(u"and eggs"_s));
        w.clock.advance(3 * NoteRecordingManager::transcriptKeepInterval);
        QCOMPARE(w.defaults.writes.count(NotesManager::recordingKey), writes + 1);

        // The end of the recording puts the whole transcript on the note; once that is written the kept one goes.
        w.task(0).deliver(u"so uh buy milk and eggs and tea"_s, false);
        RecorderWorld::settle();
        w.recorder.stop();
        w.clock.advance(NoteRecordingManager::finishDelay);
        // After the stop, the full transcript is on the note. A restart also sees it, either from
        // the still-kept record or from the saved note.
        QVERIFY(noteWith(w.notes, target)->rawTranscript.value_or(QString()).contains(u"and tea"_s));
        QVERIFY(afterKill().rawTranscript.value_or(QString()).contains(u"and tea"_s));
        // Once the note is saved, the record key is removed, and a restart loads the same note as
        // the running one.
        w.clock.advance(NotesManager::maxSaveDelay);
        QVERIFY(!w.defaults.contains(NotesManager::recordingKey));
        QCOMPARE(afterKill(), *noteWith(w.notes, target));
    }

    // What the recogniser still decodes of audio it was given, after a rotation and after the recording ends, lands
    // in the stored transcript, whether the user stopped, the microphone went away or the process is ending; a
    // recogniser that never finishes holds the end back only so long. The process that ends waits on no event loop
    // and for less long.
    void finishWaitsForWordsStillBeingDecoded_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("finishes");
        QTest::addColumn<QString>("stored");
        const QString whole = u"first part second part and the last words"_s;
        const QString cut = u"first part second part"_s;
        for (const QString& ending : {u"stop"_s, u"microphone lost"_s, u"quit"_s}) {
            QTest::addRow("%s, decoded in time", qPrintable(ending)) << ending << true << whole;
            QTest::addRow("%s, never finishes", qPrintable(ending)) << ending << false << cut;
        }
    }
    void finishWaitsForWordsStillBeingDecoded() {
        QFETCH(QString, ending);
        QFETCH(bool, finishes);
        QFETCH(QString, stored);
        RecorderWorld w;
        // With `finishOnEndAudio` off, the fake recogniser gives no final result when a task's
        // audio ends. The recorder must then wait, or give up at its limit.
        w.recognizer().finishOnEndAudio = false;
        w.startAndSettle(NoteRecordingKind::voiceNote);
        w.task(0).deliver(u"first"_s, false);
        // The rotation leaves `task(0)` to finish with "first part" while `task(1)` takes the
        // rest. The stored text must join both.
        w.clock.advance(NoteRecordingManager::rotationInterval);
        QCOMPARE(w.recognizer().tasks.size(), 2);
        w.task(0).deliver(u"first part"_s, true);
        w.task(1).deliver(u"second part"_s, false);
        const QUuid target = *w.recorder.targetNoteID();
        const QString lost = u"The microphone stopped recording (Connection terminated)."_s;
        if (ending == u"quit"_s) {
            // The recogniser's own thread delivers while the main thread waits (well within the exit's wait, so a
            // busy machine's scheduling does not decide the outcome).
            std::thread recogniser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (finishes)
                    w.task(1).deliver(u"second part and the last words"_s, true);
            });
            w.recorder.finishNow();
            recogniser.join();
            QCOMPARE(w.recorder.status(), Status::idle);
        } else {
            if (ending == u"stop"_s) {
                w.recorder.stop();
                // Even past `finishDelay`, the recorder stays in processing while `task(1)` has
                // given no final result, and it has not cancelled the task.
                w.clock.advance(NoteRecordingManager::finishDelay + 1.0);
            } else {
                w.microphone.loseInput(lost);
                RecorderWorld::settle();
                w.clock.advance(1.0);
            }
            QVERIFY(!w.task(1).cancelled);
            QVERIFY(!w.microphone.isRunning());
            QCOMPARE(w.recorder.status(), Status::processing);
            if (finishes) {
                w.task(1).deliver(u"second part and the last words"_s, true);
                // A final result ends the wait within one `settleInterval`. Without one, the task
                // is cancelled at `settleLimit`, and the words heard so far are stored.
                w.clock.advance(NoteRecordingManager::settleInterval);
            } else {
                w.clock.advance(NoteRecordingManager::settleLimit);
                QVERIFY(w.task(1).cancelled);
            }
            if (ending == u"stop"_s) {
                QCOMPARE(w.recorder.status(), Status::idle);
            } else {
                // A lost microphone ends in `failed`, with the loss text plus
                // `transcriptKeptSuffix`, and it keeps the target note. A user stop ends idle.
                QCOMPARE(w.recorder.status(), Status::failed);
                QCOMPARE(w.recorder.failureMessage(), lost + NoteRecordingManager::transcriptKeptSuffix);
                QVERIFY(w.recorder.targetNoteID() == target);
            }
        }
        QCOMPARE(noteWith(w.notes, target)->rawTranscript.value_or(QString()), stored);
    }

    void channelErrorsShowAsNotice() {
        RecorderWorld w;
        w.startAndSettle(NoteRecordingKind::voiceNote);
        // A cancellation error is not shown as a notice. Any other error is shown, and recording
        // continues.
        w.task(0).deliverError(u"Request was cancelled"_s);
        RecorderWorld::settle();
        QVERIFY(!w.recorder.notice());
        w.task(0).deliverError(u"The speech model couldn’t be loaded."_s);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.notice().value_or(QString()), u"The speech model couldn’t be loaded."_s);
        QCOMPARE(w.recorder.status(), Status::recording);
    }

    void elapsedText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Negative time shows as zero and fractions are dropped. Past 59:59 an hour field appears
        // without a leading zero, and ten hours need two digits.
        QTest::newRow("start") << 0.0 << u"00:00"_s;
        QTest::newRow("negative") << -3.0 << u"00:00"_s;
        QTest::newRow("fraction dropped") << 59.9 << u"00:59"_s;
        QTest::newRow("last minute of the hour") << 3599.9 << u"59:59"_s;
        QTest::newRow("an hour") << 3600.0 << u"1:00:00"_s;
        QTest::newRow("ten hours") << 36000.0 << u"10:00:00"_s;
    }
    void elapsedText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(NoteRecordingManager::formatElapsed(seconds), text);
    }

    void lostMicrophoneKeepsTranscriptInNote() {
        RecorderWorld w;
        Posts posts(w.center);
        // Losing the microphone ends the whole meeting, system audio included. Both sides' words
        // are stored, and completion is posted even though the status is `failed`.
        w.startAndSettle(NoteRecordingKind::meeting);
        const QUuid target = *w.recorder.targetNoteID();
        w.task(0).deliver(u"what I said"_s, false);
        w.task(1).deliver(u"what they said"_s, false);
        w.microphone.loseInput(u"The microphone stopped recording (Connection terminated)."_s);
        RecorderWorld::settle();

        QCOMPARE(w.recorder.status(), Status::failed);
        QCOMPARE(w.recorder.failureMessage(), u"The microphone stopped recording (Connection terminated)."_s +
                                                  NoteRecordingManager::transcriptKeptSuffix);
        // The failure shows under the recording's note.
        QVERIFY(w.recorder.targetNoteID() == target);
        QCOMPARE(noteWith(w.notes, target)->rawTranscript.value_or(QString()),
                 u"You\nwhat I said\n\nMeeting audio\nwhat they said"_s);
        QCOMPARE(posts.seen.size(), 2);
        QCOMPARE(posts.seen[1].first, Notifications::noteRecordingDidComplete);
        QVERIFY(!w.systemAudio.running);
        QVERIFY(!w.microphone.isRunning());
        // The tick stopped with the recording.
        w.clock.advance(60);
        QCOMPARE(w.recognizer().tasks.size(), 2);

        // Dismissing this failure also clears the target note.
        w.recorder.dismissFailure();
        QCOMPARE(w.recorder.status(), Status::idle);
        QVERIFY(!w.recorder.targetNoteID());
    }

    void lostSystemAudioKeepsMeetingGoing() {
        RecorderWorld w;
        w.startAndSettle(NoteRecordingKind::meeting);
        const QUuid target = *w.recorder.targetNoteID();
        w.task(1).deliver(u"their part"_s, false);
        // Losing system audio only adds a notice (loss text plus `systemAudioLostSuffix`). The
        // microphone keeps recording, and what system audio said before the loss stays in both
        // transcripts.
        w.systemAudio.lose(u"The computer’s audio stopped recording (Connection terminated)."_s);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.status(), Status::recording);
        QVERIFY(!w.systemAudio.running);
        QCOMPARE(w.recorder.notice().value_or(QString()),
                 u"The computer’s audio stopped recording (Connection terminated)."_s +
                     NoteRecordingManager::systemAudioLostSuffix);
        w.task(0).deliver(u"my part"_s, false);
        RecorderWorld::settle();
        QCOMPARE(w.recorder.liveTranscript(), u"You: my part\nMeeting: their part"_s);
        w.recorder.stop();
        w.clock.advance(NoteRecordingManager::finishDelay);
        QCOMPARE(noteWith(w.notes, target)->rawTranscript.value_or(QString()),
                 u"You\nmy part\n\nMeeting audio\ntheir part"_s);
    }

    void deletedTargetStillCompletes() {
        RecorderWorld w;
        Posts posts(w.center);
        w.startAndSettle(NoteRecordingKind::voiceNote);
        const QUuid target = *w.recorder.targetNoteID();
        w.task(0).deliver(u"words"_s, false);
        // One keep interval puts the record in the store before the note is deleted.
        w.clock.advance(NoteRecordingManager::transcriptKeepInterval);
        QVERIFY(w.defaults.contains(NotesManager::recordingKey));
        // With its note deleted mid-recording, the recorder still completes and posts the old id.
        // The note is not recreated, and the kept record is dropped.
        w.notes.deleteNote(target);
        w.recorder.stop();
        w.clock.advance(NoteRecordingManager::finishDelay);
        QCOMPARE(w.notes.indexOf(target), -1);
        // The words kept while recording have no note to go to.
        QVERIFY(!w.defaults.contains(NotesManager::recordingKey));
        QCOMPARE(posts.seen.size(), 2);
        QCOMPARE(posts.seen[1].second.value<QUuid>(), target);
        QCOMPARE(w.recorder.status(), Status::idle);
    }

    // The process ends (quit, a signal, the display lost) while the recogniser is behind, and does not wait for it:
    // the audio it had not decoded yet is kept beside the words so far, and the next start has it decoded again,
    // whole, and puts the words on the note, after those that were decoded before the end.
    void undecodedAudioAtExitIsDecodedAtNextStart_data() {
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::addColumn<bool>("rotated");
        QTest::addColumn<QString>("atExit");
        QTest::addColumn<QString>("afterNextStart");
        QTest::newRow("voice note") << NoteRecordingKind::voiceNote << false << u"so uh buy"_s
                                    << u"so uh buy milk and eggs"_s;
        QTest::newRow("voice note, after a rotation")
            << NoteRecordingKind::voiceNote << true << u"first part so uh buy"_s
            << u"first part so uh buy milk and eggs"_s;
        QTest::newRow("meeting, both sides behind")
            << NoteRecordingKind::meeting << false << u"You\nso uh buy\n\nMeeting audio\nand bread"_s
            << u"You\nso uh buy milk and eggs\n\nMeeting audio\nand bread please"_s;
    }
    void undecodedAudioAtExitIsDecodedAtNextStart() {
        QFETCH(NoteRecordingKind, kind);
        QFETCH(bool, rotated);
        QFETCH(QString, atExit);
        QFETCH(QString, afterNextStart);
        const bool meeting = kind == NoteRecordingKind::meeting;
        RecorderWorld w;
        // Tasks never finish on their own here, so `finishNow` finds audio still undecoded and
        // keeps it beside the words so far.
        w.recognizer().finishOnEndAudio = false;
        w.startAndSettle(kind);
        const QUuid target = *w.recorder.targetNoteID();
        qsizetype mic = 0;
        // In the rotated row, the first task finishes "first part" at the rotation, and `mic`
        // becomes the index of the newest task, which then hears the three buffers.
        if (rotated) {
            w.microphone.deliver(2);
            w.task(0).deliver(u"first part"_s, false);
            w.clock.advance(NoteRecordingManager::rotationInterval);
            w.task(0).deliver(u"first part"_s, true);
            mic = w.recognizer().tasks.size() - 1;
        }
        w.microphone.deliver(3);
        w.task(mic).deliver(u"so uh buy"_s, false);
        if (meeting) {
            w.systemAudio.deliver(5);
            w.task(1).deliver(u"and bread"_s, false);
        }
        // The expected sample counts are taken now, from what each still-undecoded task was given.
        const qsizetype micHeard = keptCount(*w.task(mic).request);
        const qsizetype systemHeard = meeting ? keptCount(*w.task(1).request) : 0;
        // As the application's end does: the recording first, then whatever else is pending.
        w.recorder.finishNow();
        w.notes.save();
        QCOMPARE(w.recorder.status(), Status::idle);
        QCOMPARE(noteWith(w.notes, target)->rawTranscript.value_or(QString()), atExit);

        // A file no record names (a recording whose process was killed) goes at the next start.
        QFile stray(QDir(w.audio->path()).filePath(u"stray.pcm16"_s));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        // A second world shares the store and the audio folder, as a restarted process would.
        RecorderWorld next(w.defaults, w.audio);
        next.recognizer().finishOnEndAudio = false;
        RecorderWorld::settle();
        QVERIFY(!stray.exists());
        // Until the kept audio is decoded, the note holds the words so far.
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()), atExit);
        const QList<QPair<qsizetype, QString>> decodes =
            meeting ? QList<QPair<qsizetype, QString>>{{micHeard, u"so uh buy milk and eggs"_s},
                                                       {systemHeard, u"and bread please"_s}}
                    : QList<QPair<qsizetype, QString>>{{micHeard, u"so uh buy milk and eggs"_s}};
        // Kept audio is decoded one side at a time, microphone first, then system. Each task
        // receives mono audio at `keptRate`, within one sample of `keptCount` (rounding), with its
        // audio already ended.
        for (qsizetype i = 0; i < decodes.size(); ++i) {
            QCOMPARE(next.recognizer().tasks.size(), i + 1);
            QCOMPARE(next.task(i).request->sampleRate, HeardAudio::keptRate);
            QVERIFY2(qAbs(next.task(i).request->samples.size() - decodes[i].first) <= 1,
                     qPrintable(u"%1 of %2"_s.arg(next.task(i).request->samples.size()).arg(decodes[i].first)));
            QVERIFY(next.task(i).request->ended);
            next.task(i).deliver(decodes[i].second, true);
            RecorderWorld::settle();
        }
        // Each side's decoded words replace the partial text of the task they came from, after the
        // words finished earlier: "first part" stays ahead of the new words.
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()), afterNextStart);
        // Once the note is written, neither the words nor the audio are kept apart from it any more.
        next.clock.advance(NotesManager::maxSaveDelay);
        // After the save, a third start finds nothing left: no tasks, no recording keys and no
        // audio files.
        RecorderWorld third(next.defaults, w.audio);
        RecorderWorld::settle();
        QCOMPARE(third.recognizer().tasks.size(), 0);
        QCOMPARE(noteWith(third.notes, target)->rawTranscript.value_or(QString()), afterNextStart);
        QCOMPARE(third.defaults.keys().filter(u"recording"_s), QStringList());
        QCOMPARE(QDir(w.audio->path()).entryList(QDir::Files), QStringList());
    }

    // The kept audio stays until its words are stored: a start that ends while decoding it, or that cannot decode
    // it, leaves it to the next; audio that cannot be read is kept aside and said, and the words so far stay.
    void keptAudioStaysUntilItsWordsAreStored_data() {
        QTest::addColumn<QString>("trouble");
        QTest::newRow("ended while decoding") << u"ended"_s;
        QTest::newRow("no recogniser") << u"no recogniser"_s;
        QTest::newRow("recognition error") << u"error"_s;
        QTest::newRow("damaged audio") << u"damaged"_s;
    }
    void keptAudioStaysUntilItsWordsAreStored() {
        QFETCH(QString, trouble);
        RecorderWorld w;
        w.recognizer().finishOnEndAudio = false;
        w.startAndSettle(NoteRecordingKind::voiceNote);
        const QUuid target = *w.recorder.targetNoteID();
        w.microphone.deliver(3);
        w.task(0).deliver(u"so uh buy"_s, false);
        // `finishNow` leaves one audio file; damaging it cuts seven bytes off its end.
        w.recorder.finishNow();
        w.notes.save();

        const QStringList files = QDir(w.audio->path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(QDir(w.audio->path()).filePath(files[0]));
        const qint64 fileSize = file.size();
        if (trouble == u"damaged"_s)
            QVERIFY(file.resize(fileSize - 7));
        RecorderWorld next(w.defaults, w.audio);
        next.recognizer().finishOnEndAudio = false;
        QSignalSpy told(&next.recorder, &NoteRecordingManager::recoveryNotice);
        if (trouble == u"no recogniser"_s)
            next.recognizers.languages.clear();
        RecorderWorld::settle();
        if (trouble == u"error"_s) {
            next.task(0).deliverError(u"The decoder failed."_s);
            RecorderWorld::settle();
        }
        // When the next process ends mid-decode (its task never finishes), nothing is said, and
        // the audio stays for the third start.
        if (trouble == u"ended"_s) {
            QCOMPARE(next.recognizer().tasks.size(), 1);
            QCOMPARE(told.count(), 0);
        } else {
            // A missing recogniser, a decode error or unreadable audio is said once through
            // `recoveryNotice`, with text naming the recording's kind.
            QCOMPARE(told.count(), 1);
            QVERIFY2(told[0][0].toString().contains(u"Voice Note"_s), qPrintable(told[0][0].toString()));
        }
        next.clock.advance(NotesManager::maxSaveDelay);
        // In every case the note keeps the words so far.
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()), u"so uh buy"_s);

        RecorderWorld third(next.defaults, w.audio);
        third.recognizer().finishOnEndAudio = false;
        RecorderWorld::settle();
        if (trouble == u"damaged"_s) {
            // Nothing is left to decode; what could not be read is kept as it was, and said where.
            QCOMPARE(third.recognizer().tasks.size(), 0);
            // Unreadable audio is renamed with `.unreadable` and keeps its truncated size. The
            // notice gives its path in native separators, and no task is opened for it.
            QFileInfo aside(file.fileName() + u".unreadable"_s);
            QCOMPARE(aside.size(), fileSize - 7);
            QVERIFY2(told[0][0].toString().contains(QDir::toNativeSeparators(aside.filePath())),
                     qPrintable(told[0][0].toString()));
        } else {
            // Otherwise the third start decodes the kept audio again, and its words replace the
            // partial text.
            QCOMPARE(third.recognizer().tasks.size(), 1);
            QVERIFY(qAbs(third.task(0).request->samples.size() - keptCount(*w.task(0).request)) <= 1);
            third.task(0).deliver(u"so uh buy milk"_s, true);
            RecorderWorld::settle();
            QCOMPARE(noteWith(third.notes, target)->rawTranscript.value_or(QString()), u"so uh buy milk"_s);
        }
        QCOMPARE(noteWith(third.notes, target)->rawTranscript.value_or(QString()).startsWith(u"so uh buy"_s), true);
    }

    // Audio whose words are all out when the process ends, or no audio at all, leaves nothing to decode.
    void nothingKeptWhenNothingIsLeftToDecode_data() {
        QTest::addColumn<bool>("heardAudio");
        QTest::newRow("decoded in time") << true;
        QTest::newRow("no audio heard") << false;
    }
    void nothingKeptWhenNothingIsLeftToDecode() {
        QFETCH(bool, heardAudio);
        RecorderWorld w;
        // With `finishOnEndAudio` on, tasks finish when their audio ends, so everything heard is
        // decoded before the quit. In the no-audio row, nothing is heard at all.
        w.recognizer().finishOnEndAudio = heardAudio;
        w.startAndSettle(NoteRecordingKind::meeting);
        const QUuid target = *w.recorder.targetNoteID();
        if (heardAudio) {
            w.microphone.deliver(3);
            w.task(0).deliver(u"all of it"_s, false);
        }
        w.recorder.finishNow();
        w.notes.save();
        // Neither row leaves any `recordingAudioKey` entry, and the next start opens no task.
        QCOMPARE(w.defaults.keys().filter(NotesManager::recordingAudioKey), QStringList());
        RecorderWorld next(w.defaults, w.audio);
        RecorderWorld::settle();
        QCOMPARE(next.recognizer().tasks.size(), 0);
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()),
                 heardAudio ? u"You\nall of it"_s : QString());
    }

    // What a recording hears is written as it is heard, so the quit writes to the store only the record that names
    // it, and to its file only the last moments, however much the recogniser has left undecoded; the next start
    // decodes all of it.
    void quitWritesLittleHoweverMuchIsUndecoded_data() {
        QTest::addColumn<NoteRecordingKind>("kind");
        QTest::addColumn<int>("seconds");
        QTest::newRow("voice note, 2 s") << NoteRecordingKind::voiceNote << 2;
        QTest::newRow("meeting, 60 s") << NoteRecordingKind::meeting << 60;
    }
    void quitWritesLittleHoweverMuchIsUndecoded() {
        QFETCH(NoteRecordingKind, kind);
        QFETCH(int, seconds);
        const bool meeting = kind == NoteRecordingKind::meeting;
        RecorderWorld w;
        w.recognizer().finishOnEndAudio = false;
        w.startAndSettle(kind);
        const QUuid target = *w.recorder.targetNoteID();
        // The microphone gets as many buffers as make up `seconds` at its rate. For example, 2 s
        // at 48000 Hz with `bufferFrames` frames per buffer is 96000 / `bufferFrames` buffers.
        w.microphone.deliver(int(seconds * w.microphone.format.sampleRate / platform::AudioCapture::bufferFrames));
        w.task(0).deliver(u"so uh"_s, false);
        QList<qsizetype> heard{keptCount(*w.task(0).request)};
        if (meeting) {
            w.systemAudio.deliver(seconds * 10);
            w.task(1).deliver(u"and"_s, false);
            heard.append(keptCount(*w.task(1).request));
        }
        // Before the quit begins, the audio is on the disk but for what arrived since the keeper last wrote.
        w.recorder.audioKeeper()->waitUntilWritten();
        qint64 onDisk = 0;
        for (const QFileInfo& file : QDir(w.audio->path()).entryInfoList(QDir::Files))
            onDisk += file.size();
        const qsizetype allHeard = std::accumulate(heard.begin(), heard.end(), qsizetype(0));
        QVERIFY2(onDisk >= (allHeard - 2 * HeardAudio::keptRate / 5) * 2, qPrintable(QString::number(onDisk)));

        // The store is snapshotted before the quit so that only the recording keys the quit
        // changed are counted. Together they must stay under 2048 bytes, even for a minute of
        // meeting.
        const MemoryUserDefaults before = w.defaults;
        w.recorder.finishNow();
        qsizetype written = 0;
        for (const QString& key : w.defaults.keys()) {
            if (key.contains(u"recording"_s) && w.defaults.dataValue(key) != before.dataValue(key))
                written += w.defaults.dataValue(key).size();
        }
        QVERIFY2(written < 2048, qPrintable(QString::number(written)));
        w.notes.save();

        RecorderWorld next(w.defaults, w.audio);
        next.recognizer().finishOnEndAudio = false;
        RecorderWorld::settle();
        const QStringList words{u"so uh buy milk"_s, u"and bread"_s};
        // The next start decodes every side whole, within one sample of what was heard, and the
        // final words replace the partial ones.
        for (qsizetype i = 0; i < heard.size(); ++i) {
            QCOMPARE(next.recognizer().tasks.size(), i + 1);
            QVERIFY2(qAbs(next.task(i).request->samples.size() - heard[i]) <= 1,
                     qPrintable(QString::number(next.task(i).request->samples.size())));
            next.task(i).deliver(words[i], true);
            RecorderWorld::settle();
        }
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()),
                 meeting ? u"You\nso uh buy milk\n\nMeeting audio\nand bread"_s : u"so uh buy milk"_s);
    }

    // A folder the audio cannot be written to (a file where it should be, a full disk): the recording says so and
    // goes on, its audio waits in memory, and the quit keeps it in the store for the next start instead.
    void unwritableAudioFolderIsSaidAndLosesNothing() {
        QTemporaryDir top;
        // A regular file named "file" makes "file/audio" impossible to create as a folder.
        QFile blocker(top.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = top.filePath(u"file/audio"_s);
        RecorderWorld w;
        w.notes.setRecordingAudioFolder(folder);
        w.recognizer().finishOnEndAudio = false;
        w.startAndSettle(NoteRecordingKind::voiceNote);
        const QUuid target = *w.recorder.targetNoteID();
        w.microphone.deliver(90);
        w.recorder.audioKeeper()->waitUntilWritten();
        RecorderWorld::settle();
        // The write failure does not stop the recording. The notice says the folder can't be
        // written and names it.
        QCOMPARE(w.recorder.status(), Status::recording);
        const QString notice = w.recorder.notice().value_or(QString());
        QVERIFY2(notice.contains(u"can\u2019t write"_s) && notice.contains(folder), qPrintable(notice));
        w.microphone.deliver(40);
        w.task(0).deliver(u"so uh buy"_s, false);
        const qsizetype heard = keptCount(*w.task(0).request);
        w.recorder.finishNow();
        w.notes.save();
        // At the quit, the audio held in memory goes into the store under one `recordingAudioKey`
        // entry, not into files.
        QCOMPARE(w.defaults.keys().filter(NotesManager::recordingAudioKey).size(), 1);

        // The next world shares only the store, and it decodes that entry within one sample of
        // what was heard.
        RecorderWorld next(w.defaults);
        next.recognizer().finishOnEndAudio = false;
        RecorderWorld::settle();
        QCOMPARE(next.recognizer().tasks.size(), 1);
        QVERIFY2(qAbs(next.task(0).request->samples.size() - heard) <= 1,
                 qPrintable(QString::number(next.task(0).request->samples.size())));
        next.task(0).deliver(u"so uh buy milk"_s, true);
        RecorderWorld::settle();
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()), u"so uh buy milk"_s);
    }

    // A store in which an earlier version kept the audio itself (floats at the rate heard, under a key of the store
    // named by the record) is still decoded at the next start, as it was heard.
    void audioKeptInTheStoreByEarlierVersionsIsDecoded() {
        RecorderWorld w;
        const QUuid target = w.notes.createRecordingNote(NoteRecordingKind::voiceNote);
        w.notes.save();
        // The key is built as the recording audio prefix, the note's id, then ".0.0". The record's
        // "audio" field names that key for the one piece of the one side.
        const QString key = NotesManager::recordingAudioKey + u"."_s + uuidString(target) + u".0.0"_s;
        // Three seconds of 0.25 at 48000 Hz, stored as an encoded `AudioClip`.
        w.defaults.setValue(key, AudioClip{48000, std::vector<float>(48000 * 3, 0.25f)}.encoded());
        w.defaults.setValue(NotesManager::recordingKey,
                            (u"{\"noteID\":\"%1\",\"kind\":\"voiceNote\",\"transcript\":\"so uh buy\","
                             u"\"sides\":[[{\"text\":\"so uh buy\",\"audio\":\"%2\"}]]}"_s)
                                .arg(uuidString(target), key)
                                .toUtf8());
        RecorderWorld next(w.defaults);
        next.recognizer().finishOnEndAudio = false;
        RecorderWorld::settle();
        QCOMPARE(next.recognizer().tasks.size(), 1);
        // This audio is decoded at its stored rate with its samples unchanged, not resampled to
        // `keptRate`. Once the note is saved, every recording key is gone.
        QCOMPARE(next.task(0).request->sampleRate, 48000);
        QCOMPARE(next.task(0).request->samples, QList<float>(48000 * 3, 0.25f));
        next.task(0).deliver(u"so uh buy milk"_s, true);
        RecorderWorld::settle();
        next.clock.advance(NotesManager::maxSaveDelay);
        QCOMPARE(noteWith(next.notes, target)->rawTranscript.value_or(QString()), u"so uh buy milk"_s);
        QCOMPARE(next.defaults.keys().filter(u"recording"_s), QStringList());
    }

    void finishNowStoresRecordingAtQuit_data() {
        QTest::addColumn<bool>("stoppedFirst");
        QTest::newRow("recording") << false;
        QTest::newRow("finishing") << true;
    }
    void finishNowStoresRecordingAtQuit() {
        QFETCH(bool, stoppedFirst);
        RecorderWorld w;
        Posts posts(w.center);
        w.startAndSettle(NoteRecordingKind::voiceNote);
        const QUuid target = *w.recorder.targetNoteID();
        // Whether still recording or already processing after a stop, `finishNow` puts the words
        // so far on the note, stops the microphone and returns idle at once.
        w.task(0).deliver(u"unsaved thought"_s, false);
        if (stoppedFirst)
            w.recorder.stop();
        w.recorder.finishNow();
        QCOMPARE(noteWith(w.notes, target)->rawTranscript.value_or(QString()), u"unsaved thought"_s);
        QCOMPARE(w.recorder.status(), Status::idle);
        QVERIFY(!w.microphone.isRunning());
        // A later `finishDelay` adds no post beyond the start and the one completion.
        w.clock.advance(NoteRecordingManager::finishDelay);
        QCOMPARE(posts.seen.size(), 2);
    }
};

// Generates a `main` with only a core application object, since nothing here needs a GUI. The
// `.moc` include supplies this file's meta-object code.
QTEST_GUILESS_MAIN(tst_NoteRecordingManager)
#include "tst_NoteRecordingManager.moc"
