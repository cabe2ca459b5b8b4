#pragma once

#include "platform/FolderWatcher.h"

#include <QList>
#include <QPointer>

#include <memory>

// Watches that fire only when the test says so. A folder that is not a directory on disk cannot be watched, as on
// the real platform.
class FakeFolderWatcher final : public platform::FolderWatcher {
public:
    struct Record {
        QString folder;
        Events events;
        QPointer<QObject> owner;
        std::function<void()> action;
        bool cancelled = false;
    };

    std::unique_ptr<platform::FolderWatch> start(const QString& folder, Events events, QObject* owner,
                                                 std::function<void()> action) override;

    // Delivers one event of the given kind on every running watch of `folder` that asked for that kind. Answers
    // how many actions ran.
    int fire(const QString& folder, Event kind = Event::write);

    // Every watch started, running or cancelled.
    const QList<std::shared_ptr<Record>>& watches() const { return m_watches; }

private:
    QList<std::shared_ptr<Record>> m_watches;
};
