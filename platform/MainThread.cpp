#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

bool isMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void checkMainThread(const char* where) {
    if (isMainThread())
        return;
    Q_ASSERT_X(false, where, "called off the main thread");
    qCritical("%s: called off the main thread", where);
}

} // namespace platform
