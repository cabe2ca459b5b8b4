#pragma once

#include "platform/FolderContents.h"

namespace platform::linux_ {

// One read of the folder and one attribute read per entry, whatever the folder holds: a folder of thousands of
// entries is listed again in full on every change, on the main thread. Names starting with a dot are hidden.
class PosixFolderContents final : public FolderContents {
public:
    std::optional<QList<FolderEntry>> entries(const QString& folder) const override;
};

} // namespace platform::linux_
