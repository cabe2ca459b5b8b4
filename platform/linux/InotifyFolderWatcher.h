#pragma once

#include "platform/FolderWatcher.h"

namespace platform::linux_ {

// Folder watches through inotify, one descriptor per watch, read on the main thread. A file counts as written
// when it is closed after writing, so a screenshot saved in several writes is reported once it is complete as
// well as when it appears. Each run names the entries its events named; events lost to a full queue, and any change
// of what is at the path, ask for everything. A watch keeps a few kernel watches on its descriptor (the folder, the
// folders above it, and while the folder is a link or missing, the nearest folder on the path), set up again whenever
// one of them reports that the path changed. In a big folder the events of its entries (a write closed, attributes
// changed) are asked of the kernel on a thread of their own, since asking marks every entry it holds in memory.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    std::unique_ptr<FolderWatch> start(const QString& folder, Events events, QObject* owner,
                                       std::function<void(const FolderChanges&)> action) override;
};

} // namespace platform::linux_
