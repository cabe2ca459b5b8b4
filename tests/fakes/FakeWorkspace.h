#pragma once

#include "platform/Workspace.h"

// A desktop whose frontmost application the test sets. Counts the questions asked.
class FakeWorkspace final : public platform::Workspace {
public:
    std::optional<platform::RunningApplication> frontmostApplication() override {
        ++asks;
        return frontmost;
    }

    // Makes the named application frontmost; an empty name gives an application without a name.
    void setFrontmost(const QString& name) { frontmost = platform::RunningApplication{4242, name, 0x1200001}; }

    std::optional<platform::RunningApplication> frontmost;
    int asks = 0;
};
