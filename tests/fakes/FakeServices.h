#pragma once

#include "platform/Services.h"

#include "FakeClock.h"
#include "FakeFileIcons.h"
#include "FakeFolderWatcher.h"
#include "FakePasteboard.h"
#include "FakeScreens.h"
#include "FakeScreenshotPreferences.h"
#include "FakeStatusItem.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"

// A whole set of fakes installed as the process's services, for tests that build views which reach the shared
// managers (the panel loads the real tab views). The fakes live until the process ends, like the shared managers
// built from them.
struct FakeServices {
    FakeClock clock;
    MemoryUserDefaults defaults;
    FakeStatusItem statusItem;
    FakeScreens screens;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeFolderWatcher folderWatcher;
    FakeScreenshotPreferences screenshotPreferences;
    FakeFileIcons fileIcons;

    static FakeServices& install() {
        static FakeServices* services = [] {
            auto* s = new FakeServices;
            platform::Services set;
            set.clock = &s->clock;
            set.defaults = &s->defaults;
            set.statusItem = &s->statusItem;
            set.screens = &s->screens;
            set.pasteboard = &s->pasteboard;
            set.workspace = &s->workspace;
            set.folderWatcher = &s->folderWatcher;
            set.screenshotPreferences = &s->screenshotPreferences;
            set.fileIcons = &s->fileIcons;
            platform::Services::install(set);
            return s;
        }();
        return *services;
    }
};
