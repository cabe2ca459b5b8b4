#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// A running application as the desktop shows it.
struct RunningApplication {
    // The process id; 0 when the desktop does not tell.
    qint64 processId = 0;
    // The name shown to the user; empty when none is known.
    QString localizedName;
    // The desktop's handle of the application's window that was active (an X11 window id); 0 when unknown.
    quint64 windowId = 0;
};

// The desktop's view of running applications.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The application the user is working in. While one of this process's own windows has the focus, this is the
    // application that had it last before, so the answer never names this process.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

    // Brings the application's window (as frontmostApplication() described it) to the front with the keyboard
    // focus. Answers false when the window no longer exists or the desktop could not be asked, so that nothing is
    // typed into whatever window has the focus instead.
    virtual bool activate(const RunningApplication& application) = 0;
    // Opens a file with the application the desktop assigns to it, or a folder in the file manager. Answers
    // whether the desktop took the request, not whether anything opened.
    virtual bool openURL(const QUrl& url) = 0;
    // Shows the files in the file manager with their folder open and the files selected; where no file manager
    // offers that, opens the folder of the first file. Nothing is reported.
    virtual void revealFiles(const QList<QUrl>& urls) = 0;
};

} // namespace platform
