#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// One entry of a folder as it was listed.
struct FolderEntry {
    // The name as the file system stores it; QFile::decodeName makes it text.
    QByteArray name;
    // The entry's own modification time (a link's, not its target's) in nanoseconds since the epoch; none when its
    // attributes could not be read.
    std::optional<qint64> modified;
};

// Reads what a folder holds, without opening any of its entries.
class FolderContents {
public:
    virtual ~FolderContents() = default;

    // The entries of `folder` that are not hidden, in the order the folder lists them; none when the folder cannot
    // be read.
    virtual std::optional<QList<FolderEntry>> entries(const QString& folder) const = 0;
    // The entry `name` of `folder` as entries() would list it; none when there is no such entry or it is hidden.
    virtual std::optional<FolderEntry> entry(const QString& folder, const QByteArray& name) const = 0;
};

} // namespace platform
