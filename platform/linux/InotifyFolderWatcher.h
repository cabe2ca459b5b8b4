#pragma once

#include "platform/FolderWatcher.h"

namespace platform::linux_ {

// Folder watches through inotify, one descriptor per watch, read on the main thread. A file counts as written
// when it is closed after writing, so a screenshot saved in several writes is reported once it is complete as
// well as when it appears.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    std::unique_ptr<FolderWatch> start(const QString& folder, Events events, QObject* owner,
                                       std::function<void()> action) override;
};

} // namespace platform::linux_
