#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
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

// What one run of a watch's action brings.
struct FolderChanges {
    // The folder's entries that came, were written and closed, went, or were renamed (by either name), each once, in
    // the order first seen. Nothing else of the folder changed, so its owner need look at these alone.
    QList<QByteArray> names;
    // The watch cannot say which entries changed (events were lost, or what is at the path changed): the owner lists
    // the folder again, and `names` says nothing.
    bool everything = false;
};

// Watches folders for changes. A watch says which entries of its folder changed, so that a big folder costs its
// owner only the entries an event names; where it cannot say, the owner lists the folder again.
//
// A watch follows its path, not the folder it first found there. When the folder goes (deleted, moved away with
// itself or a folder above it, replaced by a file or a link, its permissions changed) the action runs; when a
// folder is at the path again (also through a link, also after the folders above it were made again) the watch
// takes it up and the action runs once more, so that the owner lists what is there now. A watch started where no
// folder is waits for one in the same way. Waiting costs no wake-up of its own: only changes on the way to the
// path are seen.
class FolderWatcher {
public:
    enum class Event {
        // The folder's entries changed: an entry was created, written and closed, deleted or renamed inside it.
        write = 0x1,
        // The folder itself was renamed or moved. (Its going and a folder's coming at the path are reported to every
        // watch, whatever kinds it asked for.)
        rename = 0x2,
        // The folder itself was deleted.
        remove = 0x4,
    };
    Q_DECLARE_FLAGS(Events, Event)

    virtual ~FolderWatcher() = default;

    // Starts watching the path `folder` for `events`. `action` runs on the main thread after each change of those
    // kinds and after each change of what is at the path (several changes may come as one run, their names
    // together; a change of what is at the path always asks for everything), only while `owner` exists. Null only
    // when the system has no watch to give.
    virtual std::unique_ptr<FolderWatch> start(const QString& folder, Events events, QObject* owner,
                                               std::function<void(const FolderChanges&)> action) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FolderWatcher::Events)

} // namespace platform
