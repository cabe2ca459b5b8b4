#include "ClipboardPeers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace ClipboardPeers {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string atomName(xcb_connection_t* c, xcb_atom_t atom) {
    std::unique_ptr<xcb_get_atom_name_reply_t, FreeDeleter> reply(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return "?";
    return std::string(xcb_get_atom_name_name(reply.get()), size_t(xcb_get_atom_name_name_length(reply.get())));
}

enum class OwnerMode {
    Silent,
    TargetsOnly,
    Endless,
    Stalling,
};

void notify(xcb_connection_t* c, const xcb_selection_request_event_t* request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(c, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

// An owner written straight on xcb, so that nothing answers for it: it takes the clipboard, reports each
// request, and answers only what its mode says. "again" on its input takes the clipboard anew.
int runOwner(OwnerMode mode) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    std::cout << "window 0x" << std::hex << window << std::dec << std::endl;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t png = intern(c, "image/png");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t incr = intern(c, "INCR");
    const xcb_atom_t offered[] = {targets, png, utf8};

    // The incremental transfer in flight: the next piece goes out when the requestor deletes the property.
    xcb_window_t transferWindow = XCB_NONE;
    xcb_atom_t transferProperty = XCB_ATOM_NONE;
    int piecesSent = 0;
    const std::string piece(64 * 1024, 'p');

    auto own = [&] {
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
        if (owner && owner->owner == window)
            std::cout << "ready" << std::endl;
    };
    own();

    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents) {
            char buffer[64];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            if (std::string(buffer, size_t(n)).find("again") != std::string::npos)
                own();
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                std::cout << "request " << atomName(c, request->target) << std::endl;
                const bool sendsData = mode == OwnerMode::Endless || mode == OwnerMode::Stalling;
                if (mode != OwnerMode::Silent && request->target == targets) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM,
                                        32, 3, offered);
                    notify(c, request, request->property);
                } else if (sendsData && request->target == utf8) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8, 8, 7,
                                        "caption");
                    notify(c, request, request->property);
                } else if (sendsData && request->target == png) {
                    // Announces a size well beyond what is sent before the end would come.
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t announced = 1024 * 1024;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, incr, 32, 1,
                                        &announced);
                    transferWindow = request->requestor;
                    transferProperty = request->property;
                    piecesSent = 0;
                    notify(c, request, request->property);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
                const bool stalled = mode == OwnerMode::Stalling && piecesSent >= 3;
                if (e->window == transferWindow && e->atom == transferProperty && e->state == XCB_PROPERTY_DELETE &&
                    !stalled) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, transferWindow, transferProperty, png, 8,
                                        uint32_t(piece.size()), piece.data());
                    xcb_flush(c);
                    ++piecesSent;
                    std::cout << "piece" << std::endl;
                }
            }
            // Errors (a requestor window gone) end nothing: the owner serves on.
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 3;
    }
}

int runReader(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (clipboard->ownsClipboard())
            return;
        const QMimeData* mime = clipboard->mimeData();
        if (mime) {
            for (const QString& format : mime->formats())
                mime->data(format);
        }
        std::cout << "change" << std::endl;
    });
    std::cout << "ready" << std::endl;
    return QGuiApplication::exec();
}

} // namespace

int runClipboardPeer(int argc, char** argv) {
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], silentOwner) == 0)
        return runOwner(OwnerMode::Silent);
    if (std::strcmp(argv[1], targetsOnlyOwner) == 0)
        return runOwner(OwnerMode::TargetsOnly);
    if (std::strcmp(argv[1], endlessOwner) == 0)
        return runOwner(OwnerMode::Endless);
    if (std::strcmp(argv[1], stallingOwner) == 0)
        return runOwner(OwnerMode::Stalling);
    if (std::strcmp(argv[1], reader) == 0)
        return runReader(argc, argv);
    return -1;
}

Peer::Peer(const char* role) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(role)});
}

Peer::~Peer() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QStringList Peer::lines() {
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool Peer::waitFor(const QString& line, int count, int timeoutMs) {
    // The event loop keeps running meanwhile: the caller's timers and the pipe's notifier both need it.
    const bool ended = QTest::qWaitFor(
        [&] { return lines().count(line) >= count || m_process.state() == QProcess::NotRunning; }, timeoutMs);
    return ended && lines().count(line) >= count;
}

void Peer::copyAgain() {
    m_process.write("again\n");
    m_process.waitForBytesWritten();
}

Heartbeat::Heartbeat() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_longest = qMax(m_longest, m_sinceLast.restart());
        ++m_ticks;
    });
    m_sinceLast.start();
    m_timer.start();
}

void Heartbeat::stop() {
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_longest = qMax(m_longest, m_sinceLast.elapsed());
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool xclipCopyFile(const QString& path, const QString& target) {
    QProcess xclip;
    // xclip's background server keeps the output it was given open.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", target, "-i", path});
    return QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000) &&
           xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0;
}

bool xclipCopy(const QByteArray& bytes, const QString& target) {
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return xclipCopyFile(file.fileName(), target);
}

} // namespace ClipboardPeers
