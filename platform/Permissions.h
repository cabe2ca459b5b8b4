#pragma once

#include <functional>

class QObject;

namespace platform {

// The answer to a question for the microphone.
enum class MicrophoneAccess {
    granted,
    // Refused, or there is no input to record.
    denied,
    // The sound server, which owns every input, cannot be reached: there is nothing to ask.
    soundServerUnreachable,
};

// Access to protected devices.
class Permissions {
public:
    virtual ~Permissions() = default;

    // Asks whether the microphone may be recorded and answers later on the main thread, unless `context` is gone by
    // then. Asking may take a while (the answer can wait for the user or a device), so it never blocks.
    virtual void requestMicrophoneAccess(QObject* context, std::function<void(MicrophoneAccess access)> reply) = 0;
};

} // namespace platform
