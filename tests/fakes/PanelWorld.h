#pragma once

#include "clipboard/ClipboardManager.h"
#include "files/FileActions.h"
#include "frame/PanelContentModel.h"
#include "frame/PanelState.h"
#include "frame/SettingsManager.h"
#include "notes/NotesManager.h"

#include "FakePasteboard.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"

// What the panel and its tab views show, built on fakes over the test's clock and owned together: the settings,
// the clipboard history, the notes store, the panel state and the file actions.
struct PanelWorld {
    explicit PanelWorld(platform::Clock& clock) : clock(clock) {}

    platform::Clock& clock;
    MemoryUserDefaults defaults;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    SettingsManager settings{defaults};
    ClipboardManager clipboard{pasteboard, workspace, clock, settings};
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    FileActions fileActions{workspace};

    TabManagers tabs() {
        TabManagers managers;
        managers.clipboard = &clipboard;
        managers.notes = &notes;
        managers.fileActions = &fileActions;
        return managers;
    }
};
