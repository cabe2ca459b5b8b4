#pragma once

#include "platform/Permissions.h"

namespace platform::linux_ {

// Linux asks no one for the microphone: access is granted when the sound server has an input source of its own
// (a sink's monitor does not count), and a server that cannot be reached is its own answer. The question goes to
// the server on a pool thread.
class PulseAudioPermissions final : public Permissions {
public:
    void requestMicrophoneAccess(QObject* context, std::function<void(MicrophoneAccess access)> reply) override;

    // The check itself, blocking.
    static MicrophoneAccess microphoneAccess();
};

} // namespace platform::linux_
