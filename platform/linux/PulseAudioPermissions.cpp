#include "platform/linux/PulseAudioPermissions.h"

#include "platform/MainThread.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/PulseAudioConnection.h"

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
    QThreadPool::globalInstance()->start([back = Handback(context), reply = std::move(reply)]() mutable {
        const MicrophoneAccess access = microphoneAccess();
        back.post([reply = std::move(reply), access] { reply(access); });
    });
}

} // namespace platform::linux_
