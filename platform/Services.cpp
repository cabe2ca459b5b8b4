/*
 * Keeps one process-wide copy of the installed Services struct. install() copies the pointers, and
 * installed() asserts in debug builds that install() has already run.
 */
#include "platform/Services.h"

#include <QtGlobal>

namespace platform {

namespace {
Services g_services;
bool g_installed = false;
} // namespace

const Services& Services::installed() {
    Q_ASSERT_X(g_installed, "Services::installed", "no platform services installed");
    return g_services;
}

void Services::install(const Services& services) {
    g_services = services;
    g_installed = true;
}

} // namespace platform
