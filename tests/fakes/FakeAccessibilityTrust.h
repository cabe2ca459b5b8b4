#pragma once

#include "platform/AccessibilityTrust.h"

// Trust the test sets; counts the prompts asked for.
class FakeAccessibilityTrust final : public platform::AccessibilityTrust {
public:
    bool isProcessTrusted() override { return trusted; }
    bool requestTrustWithPrompt() override {
        ++prompts;
        return trusted;
    }

    bool trusted = true;
    int prompts = 0;
};
