#pragma once

#include <functional>

class QObject;

namespace platform {

// Access to protected devices.
class Permissions {
public:
    virtual ~Permissions() = default;

    // Asks whether the microphone may be recorded and answers later on the main thread, unless `context` is gone by
    // then. Asking may take a while (the answer can wait for the user or a device), so it never blocks.
    virtual void requestMicrophoneAccess(QObject* context, std::function<void(bool granted)> reply) = 0;
};

} // namespace platform
