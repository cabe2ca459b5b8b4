#pragma once

#include "clipboard/ClipboardManager.h"
#include "base/SettingsManager.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtPasteboard.h"

#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"

// A clipboard history on the real X11 clipboard and the real clock, polling as the application does; only the
// desktop's frontmost application and the settings are fakes.
struct X11ClipboardWorld {
    explicit X11ClipboardWorld(platform::linux_::X11ClipboardReader::Limits limits = {})
        : pasteboard(std::move(limits)) {
        manager.startMonitoring();
    }

    platform::linux_::QtPasteboard pasteboard;
    FakeWorkspace workspace;
    platform::linux_::QtClock clock;
    MemoryUserDefaults defaults;
    SettingsManager settings{defaults};
    ClipboardManager manager{pasteboard, workspace, clock, settings};
};
