#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace platform {

// What a drop carries, read the way the drop intake asks for it. Every read is of what the dragging application
// offered; nothing is checked against the file system here.
class DropData {
public:
    virtual ~DropData() = default;

    // The names of the offered formats, as the dragging application wrote them.
    virtual QStringList typeNames() const = 0;
    // The URL of a dragged link (a browser's link or address drag), as text; nothing when none is offered.
    virtual std::optional<QString> urlString() const = 0;
    // The plain text; nothing when none is offered.
    virtual std::optional<QString> plainText() const = 0;
    // The dragged files' URLs, in order; other URLs are left out.
    virtual QList<QUrl> fileURLs() const = 0;
    // The first dragged file's URL as raw bytes; empty when none is offered.
    virtual QByteArray fileURLData() const = 0;
    // The paths, as bytes, of dragged files of this machine whose names are not UTF-8 (written under another
    // encoding). No text can hold such a name, so they are never among the file URLs above; they are offered here
    // so that the drop can say what it left out.
    virtual QList<QByteArray> filePathsNotUtf8() const = 0;
};

// The file of this machine that a file URL names, as a URL without a host (file:///path); an empty URL for any
// other URL. X11 file drags are meant to name the machine ("file://host/path"), though most applications leave
// the host out; "localhost" and this machine's name count as this machine, any other host does not: its path
// would name a file that merely happens to have the same path here. A path that no file here can have is no file
// either: one holding a NUL byte (%00), or bytes that are not UTF-8 (%FF), which would reach the file system as
// some other name.
QUrl localFileUrl(const QUrl& url);
// The same for a URL as the bytes of a URI list, which are to be ASCII; bytes that are not even UTF-8 name no file.
QUrl localFileUrl(const QByteArray& encoded);
// The path's bytes when `encoded`, an entry of a URI list, is a file URL of this machine (by the rule above) whose
// path is not UTF-8 and holds no NUL; empty otherwise.
QByteArray localFilePathNotUtf8(const QByteArray& encoded);

} // namespace platform
