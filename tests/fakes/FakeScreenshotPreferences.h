#pragma once

#include "platform/ScreenshotPreferences.h"

// A desktop whose screenshot folder the test states (or leaves unstated).
class FakeScreenshotPreferences final : public platform::ScreenshotPreferences {
public:
    FakeScreenshotPreferences() = default;
    explicit FakeScreenshotPreferences(std::optional<QString> folder) : folder(std::move(folder)) {}
    std::optional<QString> location() const override { return folder; }

    std::optional<QString> folder;
};
