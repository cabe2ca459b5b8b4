#include "platform/linux/PulseAudioPermissions.h"

#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace platform::linux_ {

bool PulseAudioPermissions::hasMicrophone() {
    PulseAudioConnection connection;
    if (connection.connect())
        return false;
    const auto found = connection.source(PulseAudioCapture::defaultSource);
    const auto* source = std::get_if<PulseAudioConnection::Source>(&found);
    return source && !source->isMonitor && source->spec.rate > 0 && source->spec.channels > 0;
}

void PulseAudioPermissions::requestMicrophoneAccess(QObject* context, std::function<void(bool granted)> reply) {
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([receiver = std::move(receiver), reply = std::move(reply)]() mutable {
        const bool granted = hasMicrophone();
        // The application object outlives every receiver; the receiver itself is checked on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver = std::move(receiver), reply = std::move(reply), granted] {
                if (receiver)
                    reply(granted);
            },
            Qt::QueuedConnection);
    });
}

} // namespace platform::linux_
