#pragma once

#include "platform/Workspace.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

namespace platform::linux_ {

// The frontmost application from the window manager's EWMH properties, read over Qt's own X connection.
// The active window is followed through the root window's _NET_ACTIVE_WINDOW, so that while one of this
// process's windows has the focus (the panel takes it when shown) the answer is the window active before it.
class X11Workspace final : public Workspace, private QAbstractNativeEventFilter {
public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    bool activate(const RunningApplication& application) override;
    bool openURL(const QUrl& url) override;
    // Through the file manager's D-Bus interface (org.freedesktop.FileManager1) on the session bus; without a
    // session bus, or when no file manager answers, the first file's folder is opened instead.
    void revealFiles(const QList<QUrl>& urls) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    uint32_t readActiveWindow() const;
    void noteActiveWindow(uint32_t window);
    bool isOwnWindow(uint32_t window) const;
    bool windowManagerActivates() const;
    std::optional<RunningApplication> describe(uint32_t window) const;

    void* m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_activeWindowAtom = 0;
    uint32_t m_pidAtom = 0;
    uint32_t m_nameAtom = 0;
    uint32_t m_utf8Atom = 0;
    uint32_t m_supportedAtom = 0;
    uint32_t m_lastForeignWindow = 0;
};

} // namespace platform::linux_
