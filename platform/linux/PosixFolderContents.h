#pragma once

#include "platform/FolderContents.h"

namespace platform::linux_ {

// One read of the folder and one attribute read per entry, whatever the folder holds: a folder of a hundred thousand
// entries takes tens of milliseconds, so callers list off the main thread. Names starting with a dot are hidden.
// Keeps no state: safe on any thread.
class PosixFolderContents final : public FolderContents {
public:
    std::optional<QList<FolderEntry>> entries(const QString& folder) const override;
    std::optional<FolderEntry> entry(const QString& folder, const QByteArray& name) const override;
};

} // namespace platform::linux_
