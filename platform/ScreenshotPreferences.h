#pragma once

#include <QString>

#include <optional>

namespace platform {

// Where the desktop's own screenshot tools save their pictures.
class ScreenshotPreferences {
public:
    virtual ~ScreenshotPreferences() = default;

    // The folder the desktop saves screenshots to, as the desktop states it (it may begin with "~"); nothing when
    // the desktop states none.
    virtual std::optional<QString> location() const = 0;
};

} // namespace platform
