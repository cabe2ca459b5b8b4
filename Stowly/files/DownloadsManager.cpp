#include "files/DownloadsManager.h"

#include "platform/FolderWatcher.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

DownloadsManager::DownloadsManager(platform::FolderWatcher& watcher, const platform::FileIcons& icons,
                                   std::optional<QString> directory, QObject* parent)
    : QObject(parent), m_watcher(watcher), m_icons(icons), m_directory(std::move(directory)) {
    refresh();
    startWatching();
}

DownloadsManager::~DownloadsManager() {
    if (m_directorySource)
        m_directorySource->cancel();
}

DownloadsManager& DownloadsManager::shared() {
    static DownloadsManager* instance = [] {
        const platform::Services& services = platform::Services::installed();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        auto* m = new DownloadsManager(*services.folderWatcher, *services.fileIcons,
                                       folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return *instance;
}

QDateTime DownloadsManager::distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime DownloadsManager::entryDate(const std::optional<QDateTime>& modified,
                                      const std::optional<QDateTime>& created) {
    if (modified && modified->isValid())
        return *modified;
    if (created && created->isValid())
        return *created;
    return distantPast();
}

void DownloadsManager::refresh() {
    Q_ASSERT(QThread::currentThread() == thread());
    QList<ShelfFile> listed;
    if (m_directory && QFileInfo(*m_directory).isDir()) {
        // QDir leaves out names beginning with a dot unless asked for hidden entries.
        const QFileInfoList infos =
            QDir(*m_directory).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        struct Dated {
            QString path;
            QDateTime date;
        };
        QList<Dated> dated;
        dated.reserve(infos.size());
        for (const QFileInfo& info : infos) {
            const QDateTime modified = info.lastModified();
            const QDateTime created = info.birthTime();
            dated.append({info.filePath(), entryDate(modified, created)});
        }
        std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.date > b.date; });
        const qsizetype kept = std::min<qsizetype>(dated.size(), listingLimit);
        listed.reserve(kept);
        for (qsizetype i = 0; i < kept; ++i) {
            QUuid& id = m_stableIDs[dated[i].path];
            if (id.isNull())
                id = QUuid::createUuid();
            listed.append(ShelfFile::make(QUrl::fromLocalFile(dated[i].path), id, dated[i].date, m_icons));
        }
    }
    m_files = std::move(listed);
    emit filesChanged();
}

void DownloadsManager::startWatching() {
    if (!m_directory)
        return;
    using Event = platform::FolderWatcher::Event;
    m_directorySource =
        m_watcher.start(*m_directory, Event::write | Event::rename | Event::remove, this, [this] { refresh(); });
}
