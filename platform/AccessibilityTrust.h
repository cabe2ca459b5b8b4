#pragma once

namespace platform {

// Whether this process may send keystrokes to other applications.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isProcessTrusted() = 0;
    // Asks the user to grant trust where the desktop has a way to ask; answers the trust at the time of the call.
    virtual bool requestTrustWithPrompt() = 0;
};

} // namespace platform
