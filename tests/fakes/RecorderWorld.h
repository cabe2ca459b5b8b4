#pragma once

#include "base/NotificationCenter.h"
#include "notes/NoteRecordingManager.h"
#include "notes/NotesManager.h"

#include "FakeAudioCapture.h"
#include "FakeClock.h"
#include "FakePermissions.h"
#include "FakeSpeechRecognizer.h"
#include "FakeSystemAudioCapture.h"
#include "MemoryUserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// The note recorder with its notes store on fakes, all owned together. The recogniser's tasks are the fake's: the
// microphone channel's first task is tasks[0], a meeting's system channel's tasks[1].
struct RecorderWorld {
    // Recordings write their audio to a folder of the world's own.
    RecorderWorld() { notes.setRecordingAudioFolder(audio->path()); }
    // A start on what an earlier process left in its store and its audio folder.
    explicit RecorderWorld(const MemoryUserDefaults& disk,
                           std::shared_ptr<QTemporaryDir> folder = std::make_shared<QTemporaryDir>())
        : audio(std::move(folder)), defaults(disk) {
        notes.setRecordingAudioFolder(audio->path());
    }

    std::shared_ptr<QTemporaryDir> audio = std::make_shared<QTemporaryDir>();
    MemoryUserDefaults defaults;
    FakeClock clock;
    NotesManager notes{defaults, clock};
    NotificationCenter center;
    FakePermissions permissions;
    FakeSpeechRecognizers recognizers;
    FakeAudioCapture microphone;
    FakeSystemAudioCapture systemAudio;
    NoteRecordingManager recorder{notes, center,
                                  NoteRecordingManager::Seams{clock, permissions, recognizers, microphone, systemAudio},
                                  QLocale(QLocale::English, QLocale::UnitedStates)};

    FakeSpeechRecognizer& recognizer() { return *recognizers.shared; }
    FakeSpeechRecognitionTask& task(qsizetype i) { return *recognizer().tasks.at(i); }
    // Runs the main-thread work the recorder queued (its start sequence, results handed over by other threads).
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void startAndSettle(NoteRecordingKind kind) {
        recorder.start(kind);
        settle();
    }
};
