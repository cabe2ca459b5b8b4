#pragma once

#include "dictation/DictationManager.h"

#include "ClipboardWorld.h"
#include "FakeAccessibilityTrust.h"
#include "FakeAudioCapture.h"
#include "FakeKeystrokes.h"
#include "FakePermissions.h"
#include "FakeTranscriptionPipeline.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

// A home folder of the test program's own. The test data folder, where dictation keeps its recordings, lies in the
// home folder, and test programs running at the same time empty theirs: call enter() in initTestCase.
struct PrivateHome {
    QTemporaryDir dir;
    bool enter() { return dir.isValid() && qputenv("HOME", QFile::encodeName(dir.path())); }
};

// A dictation controller on fakes, with the clipboard history it tells of its own writes. The recognizer loads at
// once and hears nothing until the test gives it texts. Recordings go to the
// test's own data folder, emptied first.
struct DictationWorld : ClipboardWorld {
    FakePermissions permissions;
    FakeAudioCapture capture;
    FakeTranscriptionPipelineLoader loader;
    DictationModel model{loader, DictationManager::dictationFolderPath()};
    FakeKeystrokes keystrokes;
    FakeAccessibilityTrust trust;
    std::unique_ptr<DictationManager> dictation;

    explicit DictationWorld(bool build = true) {
        QStandardPaths::setTestModeEnabled(true);
        QDir(DictationManager::dictationFolderPath()).removeRecursively();
        if (build)
            make();
    }
    // A load or transcription still queued on the pool would reach a loader that is gone.
    ~DictationWorld() {
        dictation.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    void make() {
        dictation = std::make_unique<DictationManager>(defaults, clock, pasteboard, manager, workspace, permissions,
                                                       capture, DictationManager::Delivery{model, keystrokes, trust});
    }
    static QStringList recordings() {
        return QDir(DictationManager::recordingsFolderPath()).entryList(QDir::Files | QDir::Hidden);
    }
};
