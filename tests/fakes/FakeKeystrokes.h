#pragma once

#include "platform/Keystrokes.h"

#include <functional>

// Records paste shortcuts instead of typing them; `onPaste` lets a test note when one came (e.g. the fake clock's
// time).
class FakeKeystrokes final : public platform::Keystrokes {
public:
    bool postPaste() override {
        ++pastes;
        if (onPaste)
            onPaste();
        return sends;
    }

    int pastes = 0;
    bool sends = true;
    std::function<void()> onPaste;
};
