#pragma once

#include "base/NotificationCenter.h"
#include "base/PanelState.h"
#include "notes/NoteClipboard.h"
#include "notes/NotesManager.h"

#include "FakeClock.h"
#include "FakeNoteRecorder.h"
#include "FakePasteboard.h"
#include "MemoryUserDefaults.h"

// A notes store, the panel state whose quick notes go to it, a recorder, the notification centre and the editor's
// clipboard, on fakes, all owned together.
struct NotesWorld {
    NotificationCenter center;
    MemoryUserDefaults defaults;
    FakeClock clock;
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    FakeNoteRecorder recorder;
    FakePasteboard pasteboard;
    NoteClipboard noteClipboard{pasteboard};
};
