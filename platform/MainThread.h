#pragma once

namespace platform {

// Whether the caller runs on the thread of the application object (true while there is none yet).
bool isMainThread();

// For the entry points of main-thread objects (the clock, the managers, the notification centre): a call from
// any other thread fails an assertion in debug builds and is reported as a critical message otherwise, naming
// `where`.
void checkMainThread(const char* where);

} // namespace platform
