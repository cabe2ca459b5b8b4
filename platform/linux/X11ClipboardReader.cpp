#include "platform/linux/X11ClipboardReader.h"

#include "platform/MainThread.h"

#include <QHash>
#include <QSet>
#include <QtDebug>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::linux_ {

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// What is read of a change, in this order. Each group's targets are alternatives: the first one offered that
// can be read is taken. The password hint comes first, so that a secret's text is never pulled over.
const QList<QStringList>& wantedGroups() {
    static const QList<QStringList> groups = {
        {QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("text/x-kde-passwordManagerHint")},
        {QStringLiteral("text/uri-list")},
        {QStringLiteral("x-special/gnome-copied-files")},
        {QStringLiteral("image/tiff")},
        {QStringLiteral("image/png")},
        {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain"),
         QStringLiteral("STRING")},
    };
    return groups;
}

bool isTextTarget(const QString& target) {
    return wantedGroups().last().contains(target);
}

bool isConcealedHint(const QString& target) {
    return wantedGroups().first().contains(target);
}

// Largest piece of a property asked for in one reply, in 32-bit units (4 MB).
constexpr uint32_t propertyPiece = 1u << 20;

QString megabytes(qsizetype bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) == 0 ? 0 : 1);
}

} // namespace

struct X11ClipboardReader::Worker {
    xcb_connection_t* c = nullptr;
    xcb_window_t watchWindow = 0;
    uint8_t xfixesFirstEvent = 0;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targetsAtom = XCB_ATOM_NONE;
    xcb_atom_t incrAtom = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};

    QHash<QString, xcb_atom_t> atoms;
    QHash<xcb_atom_t, QString> names;
    QSet<xcb_window_t> reportedSilent;

    // One change being read.
    struct Job {
        xcb_window_t owner = 0;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        // A window of its own per change, so that a late write by an earlier owner cannot reach this read.
        xcb_window_t requestor = 0;
        // Windows of transfers given up while the owner may still write to them; destroyed with the read.
        QList<xcb_window_t> retired;
        // Bytes of the representations read so far.
        qsizetype held = 0;
        ClipboardSnapshot snapshot;
        bool readingTargets = true;
        // Targets still to read, each with its group.
        QList<std::pair<QString, int>> queue;
        QString target;
        int group = -1;
        xcb_atom_t targetAtom = XCB_ATOM_NONE;
        bool waiting = false;
        bool incremental = false;
        QByteArray buffer;
        int attempt = 0;
        Clock::time_point deadline;
        std::optional<Clock::time_point> retryAt;
    };
    std::optional<Job> job;

    ~Worker() {
        if (c)
            xcb_disconnect(c);
        for (int fd : wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    xcb_atom_t atom(const QString& name) {
        if (const auto it = atoms.constFind(name); it != atoms.cend())
            return it.value();
        const QByteArray bytes = name.toLatin1();
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(bytes.size()), bytes.constData()), nullptr));
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        atoms.insert(name, value);
        names.insert(value, name);
        return value;
    }

    // The names of many atoms at once: every request goes out before the first reply is awaited.
    QStringList atomNames(const QList<xcb_atom_t>& list) {
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t a : list) {
            if (!names.contains(a))
                cookies.append(xcb_get_atom_name(c, a));
        }
        qsizetype next = 0;
        QStringList result;
        for (xcb_atom_t a : list) {
            if (!names.contains(a)) {
                Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, cookies[next++], nullptr));
                QString name;
                if (reply)
                    name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                               xcb_get_atom_name_name_length(reply.get()));
                names.insert(a, name);
                if (!name.isEmpty())
                    atoms.insert(name, a);
            }
            if (const QString name = names.value(a); !name.isEmpty())
                result.append(name);
        }
        return result;
    }

    // The whole value of a property of our own window, read in pieces; its type is returned through `type`. None
    // when the value is longer than `allowance`: then nothing more of it is read.
    std::optional<QByteArray> readProperty(xcb_window_t window, xcb_atom_t* type, qsizetype allowance) {
        QByteArray value;
        uint32_t offset = 0;
        *type = XCB_ATOM_NONE;
        for (;;) {
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, propertyPiece),
                nullptr));
            if (!reply)
                return value;
            *type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            if (value.size() + length + qsizetype(reply->bytes_after) > allowance)
                return std::nullopt;
            if (offset == 0 && reply->bytes_after > 0)
                value.reserve(length + qsizetype(reply->bytes_after));
            value.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            if (reply->bytes_after == 0 || length == 0)
                return value;
            offset += uint32_t(length) / 4;
        }
    }

    // What the transfer in flight may still add before the read holds more than its limit.
    qsizetype allowance() const { return limits.readLimitBytes - job->held - job->buffer.size(); }

    xcb_window_t newRequestor() {
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, watchWindow, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        return window;
    }

    // Leaves the transfer in flight behind: an owner still sending writes to a window nobody reads, and, since
    // its property is never deleted again, an INCR owner waits instead of sending on. The read goes on through a
    // new window.
    void retireRequestor() {
        job->retired.append(job->requestor);
        job->requestor = newRequestor();
    }

    void cancel() {
        if (job) {
            if (job->requestor)
                xcb_destroy_window(c, job->requestor);
            for (xcb_window_t window : std::as_const(job->retired))
                xcb_destroy_window(c, window);
        }
        job.reset();
        xcb_flush(c);
    }

    void startJob(xcb_window_t owner, xcb_timestamp_t time, bool initial) {
        cancel();
        job.emplace();
        job->owner = owner;
        job->time = time;
        job->snapshot.owner = owner;
        job->snapshot.timestamp = time;
        job->snapshot.initial = initial;
        job->requestor = newRequestor();
        job->target = QStringLiteral("TARGETS");
        job->targetAtom = targetsAtom;
        request();
    }

    void request() {
        job->waiting = true;
        job->incremental = false;
        job->buffer.clear();
        job->retryAt.reset();
        xcb_delete_property(c, job->requestor, property);
        xcb_convert_selection(c, job->requestor, clipboard, job->targetAtom, property, job->time);
        xcb_flush(c);
        job->deadline = Clock::now() + std::chrono::milliseconds(limits.requestTimeoutMs);
    }

    X11ClipboardReader::Limits limits;
    std::function<void(ClipboardSnapshot)> deliver;
    std::function<void()> deliverCleared;

    static QString ownerName(xcb_window_t owner) { return QStringLiteral("window 0x%1").arg(owner, 0, 16); }

    void failed() {
        // A transfer that stalled midway may be taken up again by its owner: the next attempt must not read the
        // rest of the old one as its own.
        if (job->incremental)
            retireRequestor();
        else
            xcb_delete_property(c, job->requestor, property);
        xcb_flush(c);
        job->waiting = false;
        job->incremental = false;
        job->buffer = QByteArray();
        if (job->attempt < limits.retryDelaysMs.size()) {
            job->retryAt = Clock::now() + std::chrono::milliseconds(limits.retryDelaysMs[job->attempt]);
            ++job->attempt;
            return;
        }
        job->attempt = 0;
        if (job->readingTargets) {
            if (!reportedSilent.contains(job->owner)) {
                reportedSilent.insert(job->owner);
                qWarning().noquote() << QStringLiteral("Stowly: the clipboard's owner (%1) does not answer; its "
                                                       "copies are skipped.")
                                            .arg(ownerName(job->owner));
            }
            job->snapshot.unreadable.append(job->target);
            finish();
            return;
        }
        job->snapshot.unreadable.append(job->target);
        next();
    }

    // The representation in flight would take the read beyond its limit: it is given up, with the group's other
    // targets (the same content in another encoding, no smaller), and the read goes on with the next group.
    void tooLarge() {
        retireRequestor();
        xcb_flush(c);
        job->snapshot.tooLarge.append(job->target);
        job->waiting = false;
        job->incremental = false;
        job->buffer = QByteArray();
        job->attempt = 0;
        job->queue.removeIf(
            [group = job->group](const std::pair<QString, int>& entry) { return entry.second == group; });
        next();
    }

    void received(QByteArray bytes, xcb_atom_t type) {
        job->waiting = false;
        job->incremental = false;
        job->attempt = 0;
        // A value read in pieces may have room to spare; what is kept takes only what it holds.
        bytes.squeeze();
        job->held += bytes.size();
        if (job->readingTargets) {
            job->readingTargets = false;
            QList<xcb_atom_t> list;
            if (type == XCB_ATOM_ATOM || names.value(type) == QStringLiteral("TARGETS")) {
                for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
                    xcb_atom_t a;
                    memcpy(&a, bytes.constData() + i, 4);
                    list.append(a);
                }
            }
            job->snapshot.targets = atomNames(list);
            const QList<QStringList>& groups = wantedGroups();
            for (int g = 0; g < groups.size(); ++g) {
                for (const QString& target : groups[g]) {
                    if (job->snapshot.targets.contains(target))
                        job->queue.append({target, g});
                }
            }
            next();
            return;
        }
        const QString& target = job->target;
        if (isTextTarget(target)) {
            QString text = target == QStringLiteral("STRING") ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
            // Offered but empty is still offered.
            job->snapshot.text = text.isNull() ? QStringLiteral("") : std::move(text);
        } else
            job->snapshot.data.insert(target, bytes);
        // One representation per group: the alternatives left are not needed.
        job->queue.removeIf(
            [group = job->group](const std::pair<QString, int>& entry) { return entry.second == group; });
        // A secret's other representations are never read.
        if (isConcealedHint(target) && bytes.trimmed() == "secret")
            job->queue.clear();
        next();
    }

    void next() {
        if (job->queue.isEmpty()) {
            finish();
            return;
        }
        std::tie(job->target, job->group) = job->queue.takeFirst();
        job->targetAtom = atom(job->target);
        request();
    }

    void finish() {
        ClipboardSnapshot snapshot = job->snapshot;
        if (!snapshot.tooLarge.isEmpty()) {
            qWarning().noquote() << QStringLiteral(
                                        "Stowly: a copy on the clipboard from its owner (%1) holds more than "
                                        "the %2 MB one read may take: %3 given up (offered: %4).")
                                        .arg(ownerName(job->owner), megabytes(limits.readLimitBytes),
                                             snapshot.tooLarge.join(QStringLiteral(", ")),
                                             snapshot.targets.join(QStringLiteral(", ")));
        }
        if (!job->readingTargets && !snapshot.unreadable.isEmpty()) {
            const bool nothingRead = snapshot.data.isEmpty() && snapshot.text.isNull();
            qWarning().noquote() << QStringLiteral("Stowly: a copy could not be read from the clipboard's owner "
                                                   "(%1): %2 did not arrive (offered: %3); %4.")
                                        .arg(ownerName(job->owner), snapshot.unreadable.join(QStringLiteral(", ")),
                                             snapshot.targets.join(QStringLiteral(", ")),
                                             nothingRead ? QStringLiteral("it is not kept")
                                                         : QStringLiteral("the rest of it is kept"));
        }
        cancel();
        deliver(std::move(snapshot));
    }

    void handle(xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (e->selection != clipboard)
                return;
            if (e->owner == XCB_NONE) {
                cancel();
                deliverCleared();
            } else if (isOwn(e->owner)) {
                cancel();
            } else {
                startJob(e->owner, e->selection_timestamp, false);
            }
            return;
        }
        if (!job)
            return;
        if (type == XCB_SELECTION_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (e->requestor != job->requestor || !job->waiting || job->incremental || e->target != job->targetAtom)
                return;
            if (e->property == XCB_ATOM_NONE) {
                failed();
                return;
            }
            xcb_atom_t valueType;
            std::optional<QByteArray> value = readProperty(job->requestor, &valueType, allowance());
            if (!value) {
                tooLarge();
                return;
            }
            if (valueType == incrAtom) {
                // The owner sends the value in pieces, each after we delete the last one. Its value is a lower
                // bound of the whole size.
                if (value->size() >= 4) {
                    quint32 announced;
                    memcpy(&announced, value->constData(), 4);
                    if (qsizetype(announced) > allowance()) {
                        tooLarge();
                        return;
                    }
                }
                job->incremental = true;
                xcb_delete_property(c, job->requestor, property);
                xcb_flush(c);
                job->deadline = Clock::now() + std::chrono::milliseconds(limits.requestTimeoutMs);
                return;
            }
            xcb_delete_property(c, job->requestor, property);
            xcb_flush(c);
            received(std::move(*value), valueType);
            return;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window != job->requestor || e->atom != property || e->state != XCB_PROPERTY_NEW_VALUE ||
                !job->incremental)
                return;
            xcb_atom_t valueType;
            const std::optional<QByteArray> piece = readProperty(job->requestor, &valueType, allowance());
            if (!piece) {
                tooLarge();
                return;
            }
            xcb_delete_property(c, job->requestor, property);
            xcb_flush(c);
            if (piece->isEmpty()) {
                received(std::exchange(job->buffer, QByteArray()), valueType);
                return;
            }
            job->buffer.append(*piece);
            job->deadline = Clock::now() + std::chrono::milliseconds(limits.requestTimeoutMs);
        }
    }

    // Runs what fell due: a request that stayed unanswered, a retry whose pause is over.
    void expire() {
        if (!job)
            return;
        const auto now = Clock::now();
        if (job->retryAt) {
            if (now >= *job->retryAt)
                request();
            return;
        }
        if (job->waiting && now >= job->deadline)
            failed();
    }

    int pollTimeoutMs() const {
        if (!job)
            return -1;
        const auto due = job->retryAt ? *job->retryAt : job->deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        return int(std::max<long long>(0, left) + 1);
    }

    std::function<bool(xcb_window_t)> isOwn;
};

X11ClipboardReader::X11ClipboardReader(Limits limits, std::function<void(const ClipboardSnapshot&)> changed,
                                       std::function<void()> cleared)
    : m_limits(std::move(limits)), m_changed(std::move(changed)), m_cleared(std::move(cleared)) {}

X11ClipboardReader::~X11ClipboardReader() {
    if (m_thread.joinable()) {
        m_worker->stopping.store(true);
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(m_worker->wake[1], &byte, 1);
        m_thread.join();
    }
}

bool X11ClipboardReader::start(const QByteArray& displayName) {
    if (m_thread.joinable())
        return true;
    auto worker = std::make_unique<Worker>();
    worker->c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (!worker->c || xcb_connection_has_error(worker->c))
        return false;
    xcb_connection_t* c = worker->c;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return false;
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version)
        return false;
    worker->xfixesFirstEvent = xfixes->first_event;
    worker->clipboard = worker->atom(QStringLiteral("CLIPBOARD"));
    worker->targetsAtom = worker->atom(QStringLiteral("TARGETS"));
    worker->incrAtom = worker->atom(QStringLiteral("INCR"));
    worker->property = worker->atom(QStringLiteral("STOWLY_SELECTION"));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    worker->watchWindow = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, worker->watchWindow, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(c, worker->watchWindow, worker->clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    if (::pipe2(worker->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    worker->limits = m_limits;
    worker->isOwn = [this](xcb_window_t window) { return isOwn(window); };
    worker->deliver = [this, back = Handback(&m_context)](ClipboardSnapshot snapshot) {
        back.post([this, snapshot = std::move(snapshot)] { m_changed(snapshot); });
    };
    worker->deliverCleared = [this, back = Handback(&m_context)] { back.post([this] { m_cleared(); }); };

    // What the clipboard holds now is read too, so that the typed reads answer before the first change.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, worker->clipboard), nullptr));
    if (owner && owner->owner != XCB_NONE && !isOwn(owner->owner))
        worker->startJob(owner->owner, XCB_CURRENT_TIME, true);
    xcb_flush(c);

    m_worker = std::move(worker);
    m_thread = std::thread([this] { run(); });
    return true;
}

void X11ClipboardReader::run() {
    Worker& w = *m_worker;
    const int fd = xcb_get_file_descriptor(w.c);
    while (!w.stopping.load()) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(w.c)) {
            w.handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(w.c)) {
            qWarning("Stowly: the connection to the X display was lost; the clipboard is no longer read.");
            return;
        }
        w.expire();
        xcb_flush(w.c);
        // expire() may have sent a request whose answer is already queued.
        if (xcb_generic_event_t* event = xcb_poll_for_queued_event(w.c)) {
            w.handle(event);
            std::free(event);
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {w.wake[0], POLLIN, 0}};
        ::poll(fds, 2, w.pollTimeoutMs());
    }
}

} // namespace platform::linux_
