#include "frame/StowlyApp.h"

#include "platform/Services.h"
#include "platform/linux/QtClock.h"
#include "platform/linux/SettingsUserDefaults.h"

#include <QApplication>

namespace StowlyApp {

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stowly"));
    QApplication::setOrganizationName(QStringLiteral("Stowly"));
    QApplication::setQuitOnLastWindowClosed(false);

    static platform::linux_::QtClock clock;
    static platform::linux_::SettingsUserDefaults defaults;
    platform::Services services;
    services.clock = &clock;
    services.defaults = &defaults;
    platform::Services::install(services);

    return QApplication::exec();
}

} // namespace StowlyApp
