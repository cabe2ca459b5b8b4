#pragma once

#include "clipboard/ClipboardManager.h"
#include "dictation/DictationManager.h"
#include "dictation/DictationModel.h"
#include "base/SettingsManager.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioPermissions.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeystrokes.h"

#include "MemoryUserDefaults.h"

#include <QThreadPool>

#include <memory>

// Dictation on the real desktop, put together as the application does. Only for programs that link the Linux set.
// A benchmark may put wrappers around the recognizer and the paste keys to time them.
struct DesktopDictation {
    platform::linux_::QtClock clock;
    MemoryUserDefaults defaults;
    SettingsManager settings{defaults};
    platform::linux_::QtPasteboard pasteboard;
    platform::linux_::X11Workspace workspace;
    ClipboardManager clipboard{pasteboard, workspace, clock, settings};
    platform::linux_::PulseAudioPermissions permissions;
    platform::linux_::PulseAudioCapture microphone{platform::linux_::PulseAudioCapture::defaultSource};
    platform::linux_::PocketsphinxModel speechModel;
    platform::linux_::PocketsphinxTranscriptionLoader loader{speechModel};
    platform::linux_::XTestKeystrokes keystrokes;
    platform::linux_::XTestAccessibilityTrust trust;
    std::unique_ptr<DictationModel> model;
    std::unique_ptr<DictationManager> dictation;

    explicit DesktopDictation(platform::TranscriptionPipelineLoader* recognizer = nullptr,
                              platform::Keystrokes* pasteKeys = nullptr)
        : model(std::make_unique<DictationModel>(recognizer ? *recognizer : loader,
                                                 DictationManager::dictationFolderPath())),
          dictation(std::make_unique<DictationManager>(
              defaults, clock, pasteboard, clipboard, workspace, permissions, microphone,
              DictationManager::Delivery{*model, pasteKeys ? *pasteKeys : keystrokes, trust})) {}

    // A decode still queued on the pool would reach a model that is gone.
    ~DesktopDictation() {
        dictation.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
};
