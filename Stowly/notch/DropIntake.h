#pragma once

#include <QString>

#include <functional>

class ClipboardManager;
class FileShelfManager;
namespace platform {
class DropData;
}

// The longest dropped text the clipboard history keeps, in characters: a long document, not an arbitrary dump
// (every entry is held in memory twice over, as written and in the form that finds duplicates).
inline constexpr qsizetype droppedTextLimit = 64 * 1024 * 1024;

// Where the intake says what it did not take, and why: one message a drop.
using DropNotice = std::function<void(const QString& message)>;
// Says the message on standard error.
void tellOnStandardError(const QString& message);

// The one intake of drops on the panel and the notch. Files, in whatever form the drag offers them, go to the
// shelf; only when it holds no file does non-blank text go to the clipboard history, labelled "Drop". Answers
// whether the drop was taken. Paths are only checked for existence: nothing dropped is opened or run, and only
// files that exist reach the shelf. A long text reaches the history shortly after the drop was answered; a text
// beyond `droppedTextLimit` is refused, and `tell` says why. Files whose names are not UTF-8 cannot be kept on
// the shelf: `tell` names them, and their addresses never become a text entry.
bool handleDrop(const platform::DropData& drop, FileShelfManager& shelf, ClipboardManager& clipboard,
                const DropNotice& tell = tellOnStandardError);
