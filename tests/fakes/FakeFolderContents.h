#pragma once

#include "platform/FolderContents.h"

#include <QDir>
#include <QFileInfo>

// The test's own folders as Qt lists them (hidden entries left out), dated to the millisecond.
class FakeFolderContents final : public platform::FolderContents {
public:
    std::optional<QList<platform::FolderEntry>> entries(const QString& folder) const override {
        const QDir dir(folder);
        if (!dir.exists() || !dir.isReadable())
            return std::nullopt;
        QList<platform::FolderEntry> entries;
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            const QDateTime modified = info.lastModified();
            entries.append(
                {QFile::encodeName(info.fileName()),
                 modified.isValid() ? std::optional(modified.toMSecsSinceEpoch() * 1'000'000) : std::nullopt});
        }
        return entries;
    }
    std::optional<platform::FolderEntry> entry(const QString& folder, const QByteArray& name) const override {
        const QFileInfo info(QDir(folder).filePath(QFile::decodeName(name)));
        if (name.startsWith('.') || (!info.exists() && !info.isSymLink()))
            return std::nullopt;
        const QDateTime modified = info.lastModified();
        return platform::FolderEntry{name, modified.isValid() ? std::optional(modified.toMSecsSinceEpoch() * 1'000'000)
                                                              : std::nullopt};
    }
};
