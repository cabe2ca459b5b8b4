#include "platform/linux/InotifyFolderWatcher.h"

#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QThreadPool>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_ {

namespace {

uint32_t entryMaskFor(FolderWatcher::Events events) {
    uint32_t mask = 0;
    if (events.testFlag(FolderWatcher::Event::write))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
    return mask;
}

// What happens to an object itself: it goes, or its attributes (permissions, link count) change.
constexpr uint32_t selfEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB;
// What happens to a name inside a folder: it comes, goes, or its attributes change.
constexpr uint32_t nameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// Events the kernel reports for a folder's entries rather than for the folder. Asking for them marks every entry of
// the folder the kernel holds in memory, which takes 80-110 ms in a folder of a million entries.
constexpr uint32_t entryEvents = IN_CLOSE_WRITE | IN_ATTRIB;
// A folder this large (in bytes, which grow with its entries on the usual file systems: about 40 an entry) has those
// events added off the main thread. 256 KB is some 6,000 entries, a few milliseconds.
constexpr off_t bigFolderBytes = 256 * 1024;

// The one thread that adds the entry events of big folders. It never ends, so that an idle program makes no system
// call for it.
class EntryEventThread : public QThreadPool {
public:
    EntryEventThread() {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};
Q_GLOBAL_STATIC(EntryEventThread, entryEventThread)

// The inotify descriptor, closed once neither the watch nor a set-up on the entry event thread holds it: its number
// is never reused under a set-up still running.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); }
    const int fd;
};

// A watch follows its path rather than the folder it opened. The kernel watches one inode, so the watch keeps a
// few: the folder itself (its entries and its own going), each folder above it (moved away, which takes the path
// with it), and, while the folder is a link or is not there, the nearest folder on the path that is, for the name
// below it. Any change of those sets the kernel watches up again for what is at the path now; nothing is polled.
class InotifyWatch final : public FolderWatch {
public:
    InotifyWatch(int fd, QString path, uint32_t entryMask, QObject* owner,
                 std::function<void(const FolderChanges&)> action)
        : m_descriptor(std::make_shared<Descriptor>(fd)), m_path(std::move(path)), m_entryMask(entryMask),
          m_owner(owner), m_action(std::move(action)),
          m_notifier(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
        follow();
    }
    ~InotifyWatch() override { cancel(); }

    void cancel() override {
        if (!m_descriptor)
            return;
        // Nothing posted back by the entry event thread runs once the notifier is gone.
        m_notifier.reset();
        // Closing the descriptor ends every kernel watch it holds.
        m_descriptor.reset();
        m_watched.clear();
    }

private:
    enum class Role {
        // The folder at the path: its entries and its own going.
        folder,
        // A folder above it: moved or deleted, it takes the path along.
        above,
        // The nearest folder on the path that can be watched, for the name below it: the link at the path
        // changing, or the missing part of the path appearing.
        name,
    };
    struct Use {
        Role role;
        QByteArray child;
    };

    // The kernel watch's number, or -1.
    int add(const QString& path, uint32_t mask, Use use) {
        const int wd =
            ::inotify_add_watch(m_descriptor->fd, QFile::encodeName(path).constData(), mask | IN_ONLYDIR | IN_MASK_ADD);
        if (wd < 0)
            return -1;
        // Two parts of the path may be one folder (a link to a folder above it): the uses add up.
        m_watched[wd].append(std::move(use));
        return wd;
    }

    void removeAll() {
        for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it)
            ::inotify_rm_watch(m_descriptor->fd, it.key());
        m_watched.clear();
    }

    // Adds the folder's entry events on the entry event thread. Until they are in, an entry written in place is not
    // reported; entries that come, go or are renamed are, and the owner lists the folder at the watch's start anyway.
    void addEntryEventsLater(int folderWd) {
        entryEventThread()->start([descriptor = m_descriptor, path = QFile::encodeName(m_path),
                                   mask = m_entryMask | selfEvents, back = Handback(m_notifier.get()), this, folderWd] {
            const int wd = ::inotify_add_watch(descriptor->fd, path.constData(), mask | IN_ONLYDIR | IN_MASK_ADD);
            back.post([this, folderWd, wd] {
                // What is at the path changed meanwhile: the watch on another folder is not this set-up's, and the
                // change itself is reported by the folder's own watch, which sets everything up again.
                if (wd >= 0 && wd != folderWd && !m_watched.contains(wd))
                    ::inotify_rm_watch(m_descriptor->fd, wd);
            });
        });
    }

    static QString parentOf(const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
    static QByteArray nameOf(const QString& path) {
        return QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    static bool isFolder(const QString& path) {
        struct stat attributes;
        return ::stat(QFile::encodeName(path).constData(), &attributes) == 0 && S_ISDIR(attributes.st_mode);
    }

    // Sets the kernel watches up for what is at the path now. Answers false when the path changed meanwhile, in a
    // way no watch could have seen: the folder appeared between the look and the watch on the folder above.
    bool setUp() {
        removeAll();
        QString below = m_path;
        QString at = m_path;
        struct stat folder;
        const bool big = ::stat(QFile::encodeName(m_path).constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                         folder.st_size >= bigFolderBytes;
        const uint32_t mask = m_entryMask | selfEvents;
        if (const int wd = add(m_path, big ? mask & ~entryEvents : mask, {Role::folder, {}}); wd >= 0) {
            if (big)
                addEntryEventsLater(wd);
            struct stat attributes;
            const bool link =
                ::lstat(QFile::encodeName(m_path).constData(), &attributes) == 0 && S_ISLNK(attributes.st_mode);
            at = parentOf(m_path);
            if (link)
                add(at, nameEvents | selfEvents, {Role::name, nameOf(m_path)});
        } else {
            // Not there, no folder, a link that leads nowhere, or not readable: wait at the nearest folder on the
            // path for the name below it. The root is always there.
            for (;;) {
                below = at;
                at = parentOf(at);
                if (add(at, nameEvents | selfEvents, {Role::name, nameOf(below)}) >= 0 || at == QLatin1String("/"))
                    break;
            }
            if (isFolder(below) && add(below, IN_MOVE_SELF, {Role::above, {}}) >= 0)
                return false;
        }
        while (at != QLatin1String("/")) {
            const QString child = at;
            at = parentOf(at);
            add(child, IN_MOVE_SELF | IN_DELETE_SELF, {Role::above, nameOf(child)});
        }
        return true;
    }

    void follow() {
        // A folder that keeps appearing as it is looked at is taken as it is after a few tries: its next change
        // is seen by the watches in place.
        for (int tries = 0; tries < 4 && !setUp(); ++tries) {
        }
    }

    void readEvents() {
        alignas(inotify_event) char buffer[4096];
        FolderChanges changes;
        QSet<QByteArray> named;
        bool moved = false;
        for (;;) {
            const ssize_t n = ::read(m_descriptor->fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Events were lost: look at everything again.
                    moved = true;
                    continue;
                }
                const auto found = m_watched.constFind(event->wd);
                // A kernel watch of an earlier set-up, ended by it.
                if (found == m_watched.cend())
                    continue;
                if (event->len == 0) {
                    // The folder, a folder above it, or the folder waited in went, or its permissions changed.
                    if (event->mask & (selfEvents | IN_IGNORED | IN_UNMOUNT))
                        moved = true;
                    continue;
                }
                const QByteArray name(event->name);
                for (const Use& use : *found) {
                    if (use.role == Role::folder && (event->mask & m_entryMask)) {
                        if (!named.contains(name)) {
                            named.insert(name);
                            changes.names.append(name);
                        }
                    } else if (use.role == Role::name && name == use.child) {
                        moved = true;
                    }
                }
            }
        }
        if (moved) {
            follow();
            // What is at the path now may be another folder altogether: its names say nothing of it.
            changes.names.clear();
            changes.everything = true;
        }
        if ((changes.names.isEmpty() && !changes.everything) || !m_owner)
            return;
        // The action may end this watch (its owner drops it), so it runs from a copy and nothing of the watch is
        // touched afterwards.
        const std::function<void(const FolderChanges&)> action = m_action;
        action(changes);
    }

    std::shared_ptr<const Descriptor> m_descriptor;
    const QString m_path;
    const uint32_t m_entryMask;
    QPointer<QObject> m_owner;
    std::function<void(const FolderChanges&)> m_action;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // What each kernel watch is kept for.
    QHash<int, QList<Use>> m_watched;
};

} // namespace

std::unique_ptr<FolderWatch> InotifyFolderWatcher::start(const QString& folder, Events events, QObject* owner,
                                                         std::function<void(const FolderChanges&)> action) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return std::make_unique<InotifyWatch>(fd, path, entryMaskFor(events), owner, std::move(action));
}

} // namespace platform::linux_
