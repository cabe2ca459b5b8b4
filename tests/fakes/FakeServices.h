#pragma once

#include "platform/Services.h"

#include "FakeAudioCapture.h"
#include "FakeClock.h"
#include "FakePasteboard.h"
#include "FakePermissions.h"
#include "FakeScreens.h"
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
    FakePermissions permissions;
    FakeAudioCapture microphone;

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
            set.permissions = &s->permissions;
            set.microphone = &s->microphone;
            platform::Services::install(set);
            return s;
        }();
        return *services;
    }
};
