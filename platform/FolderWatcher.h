#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace platform {

// A running watch on one folder. Destroying it stops it as cancel() does.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    // Stops the watch for good and releases what it holds: no action runs afterwards.
    virtual void cancel() = 0;
};

// Watches folders for changes. A watch only says that something of the asked kinds happened to its folder, never
// what: its owner lists the folder again.
class FolderWatcher {
public:
    enum class Event {
        // The folder's entries changed: an entry was created, written and closed, deleted or renamed inside it.
        write = 0x1,
        // The folder itself was renamed or moved.
        rename = 0x2,
        // The folder itself was deleted.
        remove = 0x4,
    };
    Q_DECLARE_FLAGS(Events, Event)

    virtual ~FolderWatcher() = default;

    // Starts watching `folder` for `events`. `action` runs on the main thread after each change of those kinds
    // (several changes may come as one run), only while `owner` exists. A watch keeps to the folder it opened: a
    // folder deleted and made again is not followed. Null when the folder cannot be opened; nothing is retried.
    virtual std::unique_ptr<FolderWatch> start(const QString& folder, Events events, QObject* owner,
                                               std::function<void()> action) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FolderWatcher::Events)

} // namespace platform
