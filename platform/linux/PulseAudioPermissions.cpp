#include "platform/linux/PulseAudioPermissions.h"

#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace platform::linux_ {

MicrophoneAccess PulseAudioPermissions::microphoneAccess() {
    PulseAudioConnection connection;
    if (connection.connect())
        return MicrophoneAccess::soundServerUnreachable;
    const auto found = connection.source(PulseAudioCapture::defaultSource);
    const auto* source = std::get_if<PulseAudioConnection::Source>(&found);
    const bool microphone = source && !source->isMonitor && source->spec.rate > 0 && source->spec.channels > 0;
    return microphone ? MicrophoneAccess::granted : MicrophoneAccess::denied;
}

void PulseAudioPermissions::requestMicrophoneAccess(QObject* context,
                                                    std::function<void(MicrophoneAccess access)> reply) {
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([receiver = std::move(receiver), reply = std::move(reply)]() mutable {
        const MicrophoneAccess access = microphoneAccess();
        // The application object outlives every receiver; the receiver itself is checked on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver = std::move(receiver), reply = std::move(reply), access] {
                if (receiver)
                    reply(access);
            },
            Qt::QueuedConnection);
    });
}

} // namespace platform::linux_
