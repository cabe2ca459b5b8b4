#pragma once

#include "platform/ScreenshotPreferences.h"

namespace platform::linux_ {

// Linux keeps no screenshot setting of its own: the desktops' screenshot tools save into the "Screenshots" folder
// of the user's pictures folder (XDG_PICTURES_DIR), so that folder is the answer while it exists.
class XdgScreenshotPreferences final : public ScreenshotPreferences {
public:
    std::optional<QString> location() const override;
};

} // namespace platform::linux_
