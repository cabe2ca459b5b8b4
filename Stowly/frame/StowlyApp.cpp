#include "frame/StowlyApp.h"

#include "platform/Services.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/SettingsUserDefaults.h"
#include "platform/linux/X11Workspace.h"

#include <QApplication>

namespace StowlyApp {

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stowly"));
    QApplication::setOrganizationName(QStringLiteral("Stowly"));
    QApplication::setQuitOnLastWindowClosed(false);

    static platform::linux_::QtClock clock;
    static platform::linux_::SettingsUserDefaults defaults;
    static platform::linux_::QtPasteboard pasteboard;
    static platform::linux_::X11Workspace workspace;
    platform::Services services;
    services.clock = &clock;
    services.defaults = &defaults;
    services.pasteboard = &pasteboard;
    services.workspace = &workspace;
    platform::Services::install(services);

    return QApplication::exec();
}

} // namespace StowlyApp
