#include "files/FileShelfManager.h"

#include "platform/Clock.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>

namespace {

// The URL of a local file spelled clean: "." and ".." taken by name, doubled and trailing slashes dropped, so that
// one path is one tile. Links are not followed: a path through a link stays the path the user named. Only where a
// ".." follows a link does taking it by name name another file than the system would; that path keeps its
// spelling.
QUrl cleanFileUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    const QString clean = QDir::cleanPath(path);
    if (clean == path)
        return url;
    if (path.contains(QLatin1String("/..")) &&
        QFileInfo(path).canonicalFilePath() != QFileInfo(clean).canonicalFilePath())
        return url;
    return QUrl::fromLocalFile(clean);
}

} // namespace

FileShelfManager::FileShelfManager(const platform::FileIcons& icons, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_icons(icons), m_clock(clock) {}

void FileShelfManager::addFile(const QUrl& url) {
    addFiles({url});
}

void FileShelfManager::addFiles(const QList<QUrl>& urls) {
    platform::checkMainThread("FileShelfManager::addFiles");
    QList<QUrl> added;
    added.reserve(urls.size());
    m_urls.reserve(m_urls.size() + urls.size());
    for (const QUrl& named : urls) {
        const QUrl url = cleanFileUrl(named);
        if (m_urls.contains(url))
            continue;
        m_urls.insert(url);
        added.append(url);
    }
    if (added.isEmpty())
        return;

    // Each file in turn goes on top, so the list's last new file ends up first.
    const QDateTime now = m_clock.now();
    QList<ShelfFile> files;
    files.reserve(added.size() + m_files.size());
    for (auto url = added.crbegin(); url != added.crend(); ++url)
        files.append(ShelfFile::withDetailsPending(*url, QUuid::createUuid(), now));
    files.append(m_files);
    m_files = std::move(files);
    m_detailsFrom = 0;
    readDetails(detailsReadAtOnce);
    announce();
    readDetailsLater();
}

void FileShelfManager::remove(const QUuid& id) {
    platform::checkMainThread("FileShelfManager::remove");
    const auto found =
        std::find_if(m_files.cbegin(), m_files.cend(), [&id](const ShelfFile& file) { return file.id == id; });
    if (found == m_files.cend())
        return;
    const qsizetype index = found - m_files.cbegin();
    m_urls.remove(found->url);
    m_files.remove(index);
    if (index < m_detailsFrom)
        --m_detailsFrom;
    announce();
}

void FileShelfManager::remove(const QString& id) {
    remove(QUuid(id));
}

void FileShelfManager::clearAll() {
    platform::checkMainThread("FileShelfManager::clearAll");
    m_files.clear();
    m_urls.clear();
    m_detailsFrom = 0;
    announce();
}

bool FileShelfManager::readDetails(int atLeast) {
    QElapsedTimer slice;
    slice.start();
    int read = 0;
    for (; m_detailsFrom < m_files.size(); ++m_detailsFrom) {
        if (read >= atLeast && slice.hasExpired(detailsSliceMs))
            break;
        ShelfFile& file = m_files[m_detailsFrom];
        if (file.detailsPending) {
            file.readDetails(m_icons);
            ++read;
        }
    }
    if (read > 0)
        m_detailsUnannounced = true;
    return read > 0;
}

void FileShelfManager::readDetailsLater() {
    if (m_detailsScheduled || m_detailsFrom >= m_files.size())
        return;
    m_detailsScheduled = true;
    m_clock.after(0, this, [this] {
        m_detailsScheduled = false;
        readDetails(1);
        const bool done = m_detailsFrom >= m_files.size();
        // A change costs each observer a pass over the whole list: the records read meanwhile are announced a few
        // times a second, not after every slice.
        if (m_detailsUnannounced && (done || m_sinceAnnounced.hasExpired(detailsAnnounceMs)))
            announce();
        readDetailsLater();
    });
}

void FileShelfManager::announce() {
    m_detailsUnannounced = false;
    m_sinceAnnounced.start();
    emit filesChanged();
}
