/*
 * Gets the built-in screen's frame from builtInScreen(). It also picks the built-in screen from a
 * listed set, falling back to the main screen passed in.
 */
#include "platform/Screens.h"

#include <algorithm>

namespace platform {

std::optional<QRect> Screens::builtInScreenFrame() const {
    if (const auto screen = builtInScreen())
        return screen->frame;
    return std::nullopt;
}

std::optional<ScreenInfo> Screens::chooseBuiltIn(const QList<ScreenInfo>& listed,
                                                 const std::optional<ScreenInfo>& main) {
    // Only the first screen flagged built-in is taken; any later built-in screen is ignored.
    const auto found = std::find_if(listed.begin(), listed.end(), [](const ScreenInfo& s) { return s.builtIn; });
    if (found != listed.end())
        return *found;
    return main;
}

} // namespace platform
