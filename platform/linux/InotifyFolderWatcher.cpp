#include "platform/linux/InotifyFolderWatcher.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::linux_ {

namespace {

uint32_t maskFor(FolderWatcher::Events events) {
    uint32_t mask = 0;
    if (events.testFlag(FolderWatcher::Event::write))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
    if (events.testFlag(FolderWatcher::Event::rename))
        mask |= IN_MOVE_SELF;
    if (events.testFlag(FolderWatcher::Event::remove))
        mask |= IN_DELETE_SELF;
    return mask;
}

class InotifyWatch final : public FolderWatch {
public:
    InotifyWatch(int fd, uint32_t mask, QObject* owner, std::function<void()> action)
        : m_fd(fd), m_mask(mask), m_owner(owner), m_action(std::move(action)),
          m_notifier(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    }
    ~InotifyWatch() override { cancel(); }

    void cancel() override {
        if (m_fd < 0)
            return;
        m_notifier.reset();
        ::close(m_fd);
        m_fd = -1;
    }

private:
    void readEvents() {
        alignas(inotify_event) char buffer[4096];
        bool relevant = false;
        bool folderGone = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & m_mask)
                    relevant = true;
                // The folder was deleted or its file system unmounted: the kernel dropped the watch.
                if (event->mask & IN_IGNORED)
                    folderGone = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (folderGone && m_notifier)
            m_notifier->setEnabled(false);
        if (!relevant || !m_owner)
            return;
        // The action may end this watch (its owner drops it), so it runs from a copy and nothing of the watch is
        // touched afterwards.
        const std::function<void()> action = m_action;
        action();
    }

    int m_fd;
    uint32_t m_mask;
    QPointer<QObject> m_owner;
    std::function<void()> m_action;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<FolderWatch> InotifyFolderWatcher::start(const QString& folder, Events events, QObject* owner,
                                                         std::function<void()> action) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const uint32_t mask = maskFor(events);
    if (::inotify_add_watch(fd, QFile::encodeName(folder).constData(), mask | IN_ONLYDIR) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd, mask, owner, std::move(action));
}

} // namespace platform::linux_
