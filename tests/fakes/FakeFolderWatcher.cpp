#include "FakeFolderWatcher.h"

namespace {

class FakeWatch final : public platform::FolderWatch {
public:
    explicit FakeWatch(std::shared_ptr<FakeFolderWatcher::Record> record) : m_record(std::move(record)) {}
    ~FakeWatch() override { cancel(); }
    void cancel() override { m_record->cancelled = true; }

private:
    std::shared_ptr<FakeFolderWatcher::Record> m_record;
};

} // namespace

std::unique_ptr<platform::FolderWatch>
FakeFolderWatcher::start(const QString& folder, Events events, QObject* owner,
                         std::function<void(const platform::FolderChanges&)> action) {
    auto record = std::make_shared<Record>(Record{folder, events, owner, std::move(action)});
    m_watches.append(record);
    return std::make_unique<FakeWatch>(record);
}

int FakeFolderWatcher::fire(const QString& folder, Event kind, const QList<QByteArray>& names) {
    const platform::FolderChanges changes{names, names.isEmpty()};
    int runs = 0;
    const auto watches = m_watches;
    for (const auto& record : watches) {
        if (record->cancelled || record->folder != folder || !record->events.testFlag(kind) || !record->owner)
            continue;
        const auto action = record->action;
        action(changes);
        ++runs;
    }
    return runs;
}

int FakeFolderWatcher::pathChanged(const QString& folder) {
    int runs = 0;
    const auto watches = m_watches;
    for (const auto& record : watches) {
        if (record->cancelled || record->folder != folder || !record->owner)
            continue;
        const auto action = record->action;
        action(platform::FolderChanges{{}, true});
        ++runs;
    }
    return runs;
}
