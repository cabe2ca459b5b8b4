/*
 * Tells the rest of the program which other application's window is in front, activates a window,
 * opens URLs and reveals files. The constructor borrows the toolkit's own X connection, interns
 * the atoms it needs, adds property-change events to the root window's selection and installs a
 * native event filter. Each change of _NET_ACTIVE_WINDOW then passes through noteActiveWindow,
 * which remembers the last active window not owned by this process. frontmostApplication falls
 * back on that remembered window while this process is in front, and describe turns a window into
 * a name and process id.
 */
#include "platform/linux/X11Workspace.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace platform::linux_ {

namespace {

// xcb replies are malloc'd, so this lets a Reply free them when it goes out of scope.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* asConnection(void* c) {
    return static_cast<xcb_connection_t*>(c);
}

uint32_t internAtom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    // A failed request gives XCB_ATOM_NONE, which readProperty treats as no property.
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

// The raw value of a window property; empty when the window or the property does not exist.
QByteArray readProperty(xcb_connection_t* c, uint32_t window, uint32_t property, uint32_t type) {
    if (!c || !window || property == XCB_ATOM_NONE)
        return {};
    // At most 4096 32-bit units, 16 KiB, are asked for, and the property is not deleted.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    // A property of another type than the one asked comes back without data, so it too reads as
    // empty.
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

uint32_t firstCardinal(const QByteArray& value) {
    // The first 32-bit value is read in client byte order, as xcb delivers it. A value under 4
    // bytes gives 0, which callers treat as no window or no process.
    if (value.size() < 4)
        return 0;
    uint32_t v = 0;
    memcpy(&v, value.constData(), sizeof v);
    return v;
}

// How long a file manager may take to answer before its folder is opened instead.
constexpr int revealTimeoutMs = 3000;

// A session bus this process may use without bringing one up: libdbus would otherwise start a bus of its own
// ("autolaunch") when none is announced.
bool sessionBusAnnounced() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A bus socket at $XDG_RUNTIME_DIR/bus counts as announced even when the address variable is
    // unset.
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

void openFolderOf(const QUrl& url) {
    // The folder holding the file is opened, not the file itself.
    const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

bool X11Workspace::openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void X11Workspace::revealFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    const QUrl first = urls.first();
    // When there is no bus, or the call fails or times out, only the first URL's folder is opened.
    if (!sessionBusAnnounced()) {
        openFolderOf(first);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(first);
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls)
        uris.append(QString::fromUtf8(url.toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The second argument is the startup id, left empty.
    call << uris << QString();
    // The watcher is parented to the application so it outlives this call; it deletes itself after
    // the answer or the timeout.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, revealTimeoutMs), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, first] {
        if (watcher->isError())
            openFolderOf(first);
        watcher->deleteLater();
    });
}

X11Workspace::X11Workspace() {
    // On any other platform plugin m_connection stays null. Every method below either checks for
    // that first or passes through readProperty, which returns nothing for it.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_activeWindowAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
    m_pidAtom = internAtom(c, "_NET_WM_PID");
    m_nameAtom = internAtom(c, "_NET_WM_NAME");
    m_utf8Atom = internAtom(c, "UTF8_STRING");
    m_supportedAtom = internAtom(c, "_NET_SUPPORTED");

    // Qt selects events on the root window through this same connection; add property changes to its selection
    // instead of replacing it.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr));
    // Replacing the mask would drop the events the toolkit selected, so the current mask is read
    // and the property-change bit added. If the read fails, only the new bit is set.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // The window active at startup is noted now, because no property change will report it.
    noteActiveWindow(readActiveWindow());
    // The filter goes on the main thread's dispatcher, where the toolkit's X events are processed.
    QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())->installNativeEventFilter(this);
}

X11Workspace::~X11Workspace() {
    // The filter was installed only when a connection was found, so only then is it removed.
    if (m_connection && QCoreApplication::instance()) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
            dispatcher->removeNativeEventFilter(this);
    }
}

bool X11Workspace::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == m_root && notify->atom == m_activeWindowAtom)
            noteActiveWindow(readActiveWindow());
    }
    // Always false, so the toolkit still handles every event itself.
    return false;
}

uint32_t X11Workspace::readActiveWindow() const {
    return firstCardinal(readProperty(asConnection(m_connection), m_root, m_activeWindowAtom, XCB_ATOM_WINDOW));
}

void X11Workspace::noteActiveWindow(uint32_t window) {
    // Window 0, meaning no active window, and this process's own windows leave the remembered
    // window as it was.
    if (window && !isOwnWindow(window))
        m_lastForeignWindow = window;
}

bool X11Workspace::isOwnWindow(uint32_t window) const {
    for (QWindow* w : QGuiApplication::allWindows()) {
        // winId() would create a native window for one that has none yet.
        if (w->handle() && w->winId() == window)
            return true;
    }
    // Windows of this process not made through the toolkit are caught by their _NET_WM_PID. A
    // window without one reads as pid 0 and does not count as own.
    const uint32_t pid = firstCardinal(readProperty(asConnection(m_connection), window, m_pidAtom, XCB_ATOM_CARDINAL));
    return pid != 0 && pid == uint32_t(getpid());
}

std::optional<RunningApplication> X11Workspace::describe(uint32_t window) const {
    xcb_connection_t* c = asConnection(m_connection);
    RunningApplication app;
    app.windowId = window;
    app.processId = firstCardinal(readProperty(c, window, m_pidAtom, XCB_ATOM_CARDINAL));

    // WM_CLASS holds the instance and the class name, each ending in a NUL; the class is the application's name
    // as desktops show it ("XTerm", "Firefox").
    const QList<QByteArray> wmClass = readProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // For example, "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty piece, so the name
    // is XTerm; with no class, the instance is used.
    if (wmClass.size() >= 2 && !wmClass[1].isEmpty())
        app.localizedName = QString::fromLocal8Bit(wmClass[1]);
    else if (!wmClass.isEmpty() && !wmClass[0].isEmpty())
        app.localizedName = QString::fromLocal8Bit(wmClass[0]);
    // The name is then taken from the process's command name in /proc, then from _NET_WM_NAME as
    // UTF-8, then from the older WM_NAME. Each source is tried only while the name is still empty.
    if (app.localizedName.isEmpty() && app.processId > 0) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(app.processId));
        if (comm.open(QIODevice::ReadOnly))
            app.localizedName = QString::fromLocal8Bit(comm.readAll().trimmed());
    }
    if (app.localizedName.isEmpty())
        app.localizedName = QString::fromUtf8(readProperty(c, window, m_nameAtom, m_utf8Atom));
    if (app.localizedName.isEmpty())
        app.localizedName = QString::fromLocal8Bit(readProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));

    // A window that has gone leaves nothing to describe.
    if (app.localizedName.isEmpty() && app.processId == 0)
        return std::nullopt;
    return app;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    if (!m_connection)
        return std::nullopt;
    const uint32_t active = readActiveWindow();
    // For example, while a window of this process is active, the last other application is
    // returned instead.
    const bool ownActive = active && isOwnWindow(active);
    if (active && !ownActive) {
        m_lastForeignWindow = active;
        return describe(active);
    }
    // With no active window, the remembered one counts only when this process has a focused
    // window; otherwise there is no answer.
    if ((ownActive || QGuiApplication::focusWindow()) && m_lastForeignWindow)
        return describe(m_lastForeignWindow);
    return std::nullopt;
}

bool X11Workspace::windowManagerActivates() const {
    const QByteArray supported = readProperty(asConnection(m_connection), m_root, m_supportedAtom, XCB_ATOM_ATOM);
    // _NET_SUPPORTED is a list of 32-bit atoms; a trailing piece under 4 bytes is skipped.
    for (qsizetype i = 0; i + 4 <= supported.size(); i += 4) {
        uint32_t atom = 0;
        memcpy(&atom, supported.constData() + i, sizeof atom);
        if (atom == m_activeWindowAtom)
            return true;
    }
    return false;
}

bool X11Workspace::activate(const RunningApplication& application) {
    xcb_connection_t* c = asConnection(m_connection);
    const auto window = uint32_t(application.windowId);
    if (!c || !window || xcb_connection_has_error(c))
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return false;

    if (windowManagerActivates()) {
        // Asked as a pager would (source 2): window managers let that through their focus-stealing prevention,
        // which would hold back a request from an application.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_activeWindowAtom;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = 0;
        // The message goes to the root with both substructure masks, so the window manager, which
        // selects redirection on the root, receives it.
        xcb_send_event(c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        // True means the request was sent without a connection error, not that the window manager
        // obeyed it.
        return !xcb_connection_has_error(c);
    }

    // Without a window manager that activates windows, raise the window and give it the focus directly.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The checked request makes a refused focus change come back as an error at once. If the
    // focused window later goes away, focus reverts to its parent.
    xcb_void_cookie_t focus = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    Reply<xcb_generic_error_t> error(xcb_request_check(c, focus));
    return !error;
}

} // namespace platform::linux_
