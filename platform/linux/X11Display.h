#pragma once

#include <QString>

#include <functional>

namespace platform::linux_ {

// Why no X11 display can be used ("DISPLAY is not set", "cannot connect to \":7\""), or an empty text when one can.
// Asked before the application object exists, whose own failure to connect ends the process with an abort.
QString x11DisplayProblem();

// While it lives, losing the connection to the X11 display (the server stopped or crashed, the session ended)
// ends the process in order: `writePending` runs on the main thread with the toolkit still whole (views may hear
// of what it changes), a line goes to standard error, and the process exits with status 1. Without it the toolkit
// exits from inside its event processing, and what was not yet written is lost, or the teardown that follows
// crashes. Make one after the application object; destroy it before.
class DisplayLossExit {
public:
    explicit DisplayLossExit(std::function<void()> writePending);
    ~DisplayLossExit();
    DisplayLossExit(const DisplayLossExit&) = delete;
    DisplayLossExit& operator=(const DisplayLossExit&) = delete;
};

} // namespace platform::linux_
