#pragma once

#include "files/ShelfFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace platform {
class FileIcons;
class FolderContents;
class FolderWatch;
class FolderWatcher;
} // namespace platform

// The newest 80 entries of the Downloads folder (files and folders, hidden ones left out), newest first, listed
// at creation and again at every change of the folder. Each path keeps one id for as long as it stays listed, so a
// tile keeps its identity across listings; a path that leaves the list is forgotten, and comes back as a new tile.
class DownloadsManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made on first use of the Downloads list")
    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
    Q_PROPERTY(QUrl directoryURL READ directoryURLValue CONSTANT)
public:
    static constexpr int listingLimit = 80;

    // `directory` is the Downloads folder; nothing when the desktop names none.
    DownloadsManager(const platform::FolderContents& contents, platform::FolderWatcher& watcher,
                     const platform::FileIcons& icons, std::optional<QString> directory, QObject* parent = nullptr);
    ~DownloadsManager() override;

    const QList<ShelfFile>& files() const { return m_files; }
    int fileCount() const { return int(m_files.size()); }
    const std::optional<QString>& directory() const { return m_directory; }
    bool isWatching() const { return m_directorySource != nullptr; }

    // Lists the folder again and replaces the list; an unlistable folder empties it.
    void refresh();

    // The date an entry is sorted and shown by: its modification date, else its creation date, else the distant
    // past.
    static QDateTime entryDate(const std::optional<QDateTime>& modified, const std::optional<QDateTime>& created);
    static QDateTime distantPast();

signals:
    void filesChanged();

private:
    QUrl directoryURLValue() const { return m_directory ? QUrl::fromLocalFile(*m_directory) : QUrl(); }
    void startWatching();

    const platform::FolderContents& m_contents;
    platform::FolderWatcher& m_watcher;
    const platform::FileIcons& m_icons;
    std::optional<QString> m_directory;
    QList<ShelfFile> m_files;
    std::unique_ptr<platform::FolderWatch> m_directorySource;
    // The ids of the paths listed now, and of no other.
    QHash<QString, QUuid> m_stableIDs;
};
