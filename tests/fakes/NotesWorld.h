#pragma once

#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "FakeNoteRecorder.h"
#include "MemoryUserDefaults.h"

// A notes store, the panel state whose quick notes go to it, a recorder and the notification centre, on fakes, all
// owned together.
struct NotesWorld {
    NotificationCenter center;
    MemoryUserDefaults defaults;
    FakeClock clock;
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    FakeNoteRecorder recorder;
};
