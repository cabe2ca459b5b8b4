#pragma once

#include "platform/FolderWatcher.h"

#include <QList>
#include <QPointer>

#include <memory>

// Watches that fire only when the test says so. As on the real platform a watch follows its path: it starts also
// where no folder is yet, and the test reports the folder's going and coming with pathChanged().
class FakeFolderWatcher final : public platform::FolderWatcher {
public:
    struct Record {
        QString folder;
        Events events;
        QPointer<QObject> owner;
        std::function<void(const platform::FolderChanges&)> action;
        bool cancelled = false;
    };

    std::unique_ptr<platform::FolderWatch> start(const QString& folder, Events events, QObject* owner,
                                                 std::function<void(const platform::FolderChanges&)> action) override;

    // Delivers one event of the given kind on every running watch of `folder` that asked for that kind, naming
    // `names`; with no names, the watch cannot say what changed and asks for everything. Answers how many actions
    // ran.
    int fire(const QString& folder, Event kind = Event::write, const QList<QByteArray>& names = {});
    int fire(const QString& folder, const QList<QByteArray>& names) { return fire(folder, Event::write, names); }
    // The folder at `folder` went away, came back, or something else took its place: every running watch of that
    // path runs its action, as a real watch does once it has taken up what is at the path now. Answers how many
    // actions ran.
    int pathChanged(const QString& folder);

    // Every watch started, running or cancelled.
    const QList<std::shared_ptr<Record>>& watches() const { return m_watches; }

private:
    QList<std::shared_ptr<Record>> m_watches;
};
