#pragma once

#include "clipboard/ClipboardManager.h"
#include "files/DownloadsManager.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "files/ScreenshotManager.h"
#include "base/Lazy.h"
#include "base/NotificationCenter.h"
#include "frame/PanelContentModel.h"
#include "base/PanelState.h"
#include "base/SettingsManager.h"
#include "notes/NotesManager.h"

#include "FakeFileIcons.h"
#include "FakeFolderContents.h"
#include "FakeFolderWatcher.h"
#include "FakePasteboard.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"

#include <memory>
#include <optional>

// What the panel and its tab views show, built on fakes over the test's clock and owned together: the notification
// centre they post and observe on, the settings, the clipboard history, the notes store, the panel state, the file
// actions, the file shelf and the Downloads list (over `downloadsFolder`, none unless the test names one, made when
// the Shelf tab first shows it), and the screenshot list.
struct PanelWorld {
    explicit PanelWorld(platform::Clock& clock) : clock(clock) {}

    platform::Clock& clock;
    NotificationCenter center;
    MemoryUserDefaults defaults;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    SettingsManager settings{defaults};
    ClipboardManager clipboard{pasteboard, workspace, clock, settings};
    NotesManager notes{defaults, clock};
    PanelState state{clock, notes};
    FileActions fileActions{workspace};
    FakeFileIcons fileIcons;
    FakeFolderContents folderContents;
    FakeFolderWatcher folderWatcher;
    FileShelfManager fileShelf{fileIcons, clock};
    std::optional<QString> downloadsFolder;
    std::unique_ptr<DownloadsManager> downloadsList;
    Lazy<DownloadsManager> downloads{[this] {
        downloadsList = std::make_unique<DownloadsManager>(folderContents, folderWatcher, fileIcons, downloadsFolder);
        return downloadsList.get();
    }};
    // The screenshot list the test gives (none by default), made when the test first asks for it.
    ScreenshotManager* screenshotList = nullptr;
    Lazy<ScreenshotManager> screenshots{[this] { return screenshotList; }};

    TabManagers tabs() {
        TabManagers managers;
        managers.clipboard = &clipboard;
        managers.notes = &notes;
        managers.fileActions = &fileActions;
        managers.fileShelf = &fileShelf;
        managers.downloads = &downloads;
        managers.screenshots = &screenshots;
        return managers;
    }
};
