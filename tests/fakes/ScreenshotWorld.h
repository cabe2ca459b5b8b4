#pragma once

#include "files/ScreenshotManager.h"

#include "FakeClock.h"
#include "FakeFolderWatcher.h"
#include "FakePasteboard.h"
#include "FakeScreenshotPreferences.h"
#include "ScreenshotFolder.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A screenshot list over its own temporary folder, made once the test has filled the folder, with watch events
// and time in the test's hands. The list reads its pictures on threads of its own; the steps here wait until it
// has taken what they started.
struct ScreenshotWorld {
    ScreenshotFolder folder;
    // The desktop's thumbnail cache of this world alone, never the user's.
    QTemporaryDir cacheHome;
    FakeFolderWatcher watcher;
    FakeScreenshotPreferences preferences{folder.path()};
    FakePasteboard pasteboard;
    // Files are dated by the wall clock, so the test's time starts there too.
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<ScreenshotManager> manager;

    // Makes the list without waiting for it to read anything.
    ScreenshotManager& make() {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
        manager = std::make_unique<ScreenshotManager>(watcher, preferences, pasteboard, clock);
        return *manager;
    }
    // Makes the list and waits for the listing at creation.
    ScreenshotManager& start() {
        make();
        settle();
        return *manager;
    }
    // Waits until the list has taken every listing and picture it is reading; false when it does not within 30 s.
    bool settle() {
        return QTest::qWaitFor([this] { return !manager || !manager->isReading(); }, 30000);
    }
    // Moves the test's time on, then waits for the reads that started.
    void advance(double seconds) {
        clock.advance(seconds);
        settle();
    }
    // A folder event, the listing it starts, and the half second after it.
    void change() {
        watcher.fire(folder.path());
        settle();
        advance(ScreenshotManager::addDelay);
    }
};
