#pragma once

class ClipboardManager;
class FileShelfManager;
namespace platform {
class DropData;
}

// The one intake of drops on the panel and the notch. Files, in whatever form the drag offers them, go to the
// shelf; only when it holds no file does non-blank text go to the clipboard history, labelled "Drop". Answers
// whether the drop was taken. Paths are only checked for existence: nothing dropped is opened or run.
bool handleDrop(const platform::DropData& drop, FileShelfManager& shelf, ClipboardManager& clipboard);
