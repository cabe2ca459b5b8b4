#pragma once

#include "files/ScreenshotManager.h"

#include "FakeClock.h"
#include "FakeFolderWatcher.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"
#include "ScreenshotFolder.h"

#include <memory>

// A screenshot list over its own temporary folder, made once the test has filled the folder, with watch events
// and time in the test's hands.
struct ScreenshotWorld {
    ScreenshotFolder folder;
    FakeFolderWatcher watcher;
    FakeScreenshotPreferences preferences{folder.path()};
    FakePasteboard pasteboard;
    // Files are dated by the wall clock, so the test's time starts there too.
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<ScreenshotManager> manager;

    ScreenshotManager& start() {
        manager = std::make_unique<ScreenshotManager>(watcher, preferences, pasteboard, clock);
        return *manager;
    }
    // A folder event, and the half second after it.
    void change() {
        watcher.fire(folder.path());
        clock.advance(ScreenshotManager::addDelay);
    }
};
