#pragma once

#include "clipboard/ClipboardContent.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform {
class Pasteboard;
}

// One entry of the clipboard history. Entries are values: a change of time or source makes a new record with the
// same id.
struct ClipboardItem {
    QUuid id;
    ClipboardContent content;
    // When the entry was captured, or last put on top by an equal copy or a copy-back.
    QDateTime timestamp;
    // The name of the application the entry was copied in; "Drop" for dropped text; none when unknown.
    std::optional<QString> sourceApp;

    const QString& preview() const { return content.preview(); }
    // Whether the search query finds the entry: a blank query finds every entry; otherwise the trimmed query
    // must occur, ignoring case, in the preview, the source application's name or a file entry's path.
    bool matches(const QString& query) const;
    // Clears the pasteboard and writes the entry as its own kind (an image as the picture, its TIFF data and the
    // PNG it was copied as); false when nothing could be written.
    bool writeToPasteboard(platform::Pasteboard& pasteboard) const;

    friend bool operator==(const ClipboardItem& a, const ClipboardItem& b) {
        return a.id == b.id && a.content == b.content && a.timestamp == b.timestamp && a.sourceApp == b.sourceApp;
    }
};
