#pragma once

#include "base/PanelState.h"
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "FakeNoteRecorder.h"
#include "MemoryUserDefaults.h"

// A notes store, the panel state whose quick notes go to it and a recorder, on fakes, all owned together.
struct NotesWorld {
    MemoryUserDefaults defaults;
    FakeClock clock;
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    FakeNoteRecorder recorder;
};
