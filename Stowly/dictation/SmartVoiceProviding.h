#pragma once

#include "dictation/SmartVoiceResult.h"

#include <optional>

// One source of smart-voice rewrites. The engine calls it on a worker thread, one provider after another; it
// answers none when it does not recognise the request, and it may throw, in which case the engine asks the next.
class SmartVoiceProviding {
public:
    virtual ~SmartVoiceProviding() = default;
    virtual std::optional<SmartVoiceResult> process(const QString& text) const = 0;
};
