// A recording that finishes while another program holds the settings database locked: the transcript is on the
// note at once, the store says it cannot write, and the transcript reaches the disk once the lock is gone.
#include "notes/NoteRecordingManager.h"
#include "platform/linux/SqliteUserDefaults.h"

#include "FakeAudioCapture.h"
#include "FakeClock.h"
#include "FakePermissions.h"
#include "FakeSpeechRecognizer.h"
#include "FakeSystemAudioCapture.h"
#include "base/NotificationCenter.h"
#include "notes/NotesManager.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::StoreReport;

class tst_RecordingStoreBusy : public QObject {
    Q_OBJECT
private slots:
    // FakeClock moves only through clock.advance, so the recorder's finish and the notes' deferred
    // save happen exactly at the advances below, while the lock is held.
    void stopWhileStoreIsLockedKeepsTranscript() {
        QTemporaryDir folder;
        FakeClock clock;
        QUuid target;
        {
            // The store and everything built on it live in this inner scope, so they are destroyed
            // before the store is reopened below, and that reopen can only see what reached the
            // disk.
            platform::linux_::SqliteUserDefaults defaults(folder.path(), clock);
            QList<StoreReport::Kind> reports;
            defaults.setReporter([&](const StoreReport& report) { reports.append(report.kind); });
            NotesManager notes(defaults, clock);
            NotificationCenter center;
            FakePermissions permissions;
            FakeSpeechRecognizers recognizers;
            FakeAudioCapture microphone;
            FakeSystemAudioCapture systemAudio;
            NoteRecordingManager recorder(
                notes, center, NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                QLocale(QLocale::English));
            recorder.start(NoteRecordingKind::voiceNote);
            // Five passes of the event loop let queued start work run before the status is
            // checked.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QCOMPARE(recorder.status(), NoteRecorder::Status::recording);
            target = *recorder.targetNoteID();
            clock.advance(1.0);
            recognizers.shared->tasks.first()->deliver(u"the words that must not be lost"_s, false);

            // Another program holds the database's write lock.
            {
                // A second, separately named connection to the same file acts as the other
                // program. BEGIN EXCLUSIVE holds SQLite's lock until the ROLLBACK below.
                QSqlDatabase blocker = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"blocker"_s);
                blocker.setDatabaseName(defaults.filePath());
                QVERIFY(blocker.open());
                QSqlQuery lock(blocker);
                QVERIFY(lock.exec(u"BEGIN EXCLUSIVE"_s));

                recorder.stop();
                // Waiting out both delays makes the recorder finish and the notes attempt their
                // save while the file is locked.
                clock.advance(NoteRecordingManager::finishDelay + NotesManager::maxSaveDelay);
                QCOMPARE(recorder.status(), NoteRecorder::Status::idle);
                const NoteDocument& note = notes.notes().at(notes.indexOf(target));
                QCOMPARE(note.rawTranscript.value_or(QString()), u"the words that must not be lost"_s);
                QVERIFY(reports.contains(StoreReport::Kind::writeFailing));
                // The note's key stays listed as unsaved, so the transcript is kept in memory for
                // the retry.
                QVERIFY(defaults.unsavedKeys().contains(NotesManager::noteKey(target)));

                // The rollback releases the lock. The inner braces end `blocker` and `lock` before
                // removeDatabase, which needs no live handle on the connection.
                QVERIFY(lock.exec(u"ROLLBACK"_s));
                blocker.close();
            }
            QSqlDatabase::removeDatabase(u"blocker"_s);
            // A single retry interval after the lock is gone is enough for everything unsaved to
            // be written.
            clock.advance(platform::linux_::SqliteUserDefaults::retryInterval);
            QVERIFY(reports.contains(StoreReport::Kind::writeRecovered));
            QVERIFY(defaults.unsavedKeys().isEmpty());
        }
        // What a later start reads from the disk.
        platform::linux_::SqliteUserDefaults reopened(folder.path(), clock);
        // A fresh NotesManager on the reopened store reads only what is on disk.
        NotesManager notes(reopened, clock);
        const qsizetype i = notes.indexOf(target);
        QVERIFY(i >= 0);
        QCOMPARE(notes.notes().at(i).rawTranscript.value_or(QString()), u"the words that must not be lost"_s);
    }
};

QTEST_GUILESS_MAIN(tst_RecordingStoreBusy)
#include "tst_RecordingStoreBusy.moc"
