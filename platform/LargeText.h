#pragma once

#include <QString>

namespace platform {

// Makes room in `text` for `units` UTF-16 units. Large blocks are fresh memory from the system each time they are
// made (they go back to it when freed, see StowlyApp::main), and filling one page by page takes a fault a page: for
// the twenty megabytes of a ten-megabyte note that cost a tenth of a second and more of the main thread, ten times
// the copy itself. A large text's memory is therefore made ready in one go. Smaller texts are reserved as QString
// does it.
void reserveLargeText(QString& text, qsizetype units);

} // namespace platform
