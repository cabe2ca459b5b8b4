#pragma once

#include <QObject>
#include <QPointer>

// How a view model follows the object it shows (a manager, a recorder): `follower` lets go of every connection to
// the one it followed, holds `next` in `followed`, and `connectTo(next)` makes the connections to the new one
// (never called with none). Answers false, doing nothing, when `next` is the one already followed, so a setter
// returns early and announces nothing.
template <typename Source, typename Connect>
bool followObject(QObject* follower, QPointer<Source>& followed, Source* next, Connect connectTo) {
    if (followed == next)
        return false;
    if (followed)
        QObject::disconnect(followed, nullptr, follower, nullptr);
    followed = next;
    if (next)
        connectTo(next);
    return true;
}
