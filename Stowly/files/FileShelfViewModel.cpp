/*
 * Picks which list the Shelf tab's grid shows and copies it into the list model: the shelf
 * manager's files, or the Downloads list's, which is fetched from its LazyObject only once
 * Downloads is the source. Each setter swaps a collaborator and, where the grid depends on it,
 * syncs again. Every filesChanged of a followed list runs sync, which also flips the flag behind
 * the empty state. Tile actions find the file by id in the shown model and go through FileActions
 * or the shelf manager.
 */
#include "files/FileShelfViewModel.h"

#include "files/DownloadsManager.h"
#include "files/FileActions.h"
#include "files/FileShelfManager.h"
#include "base/Following.h"
#include "base/NotificationCenter.h"

#include <QVariantMap>

FileShelfViewModel::FileShelfViewModel(QObject* parent) : QObject(parent) {
    // The model's row count feeds isEmpty and showsClearAll, so each change in count is announced
    // as contentChanged.
    connect(m_files.get(), &ShelfFileListModel::countChanged, this, &FileShelfViewModel::contentChanged);
}

void FileShelfViewModel::setNotificationCenter(NotificationCenter* center) {
    if (center == m_center)
        return;
    // The old center's observer is removed before the new one is added, and the id is zeroed so
    // that a later call cannot remove it a second time.
    if (m_center && m_shelfRequestObserver)
        m_center->removeObserver(m_shelfRequestObserver);
    m_shelfRequestObserver = 0;
    m_center = center;
    // A drag entering the panel or the notch: show the list the drop will extend.
    if (m_center)
        m_shelfRequestObserver = m_center->addObserver(Notifications::switchToFileShelf, this,
                                                       [this](const QVariant&) { setSource(Source::shelf, false); });
    emit notificationCenterChanged();
}

void FileShelfViewModel::setShelf(FileShelfManager* shelf) {
    // Only when followObject reports a change does the grid sync and shelfChanged fire; the lambda
    // ties the new shelf's filesChanged to sync.
    if (!followObject(this, m_shelf, shelf, [this](FileShelfManager* next) {
            connect(next, &FileShelfManager::filesChanged, this, &FileShelfViewModel::sync);
        }))
        return;
    sync();
    emit shelfChanged();
}

void FileShelfViewModel::setDownloads(LazyObject* downloads) {
    if (downloads == m_downloads)
        return;
    m_downloads = downloads;
    // The Downloads list is made here only if Downloads is already the source; otherwise setSource
    // makes it later.
    follow();
    emit downloadsChanged();
}

void FileShelfViewModel::setFileActions(FileActions* actions) {
    if (actions == m_fileActions)
        return;
    m_fileActions = actions;
    emit fileActionsChanged();
}

QVariantList FileShelfViewModel::sources() {
    QVariantList list;
    for (Source source : {Source::shelf, Source::downloads})
        list.append(QVariantMap{{QStringLiteral("source"), int(source)}, {QStringLiteral("title"), rawValue(source)}});
    return list;
}

QString FileShelfViewModel::rawValue(Source source) {
    return source == Source::shelf ? QStringLiteral("Shelf") : QStringLiteral("Downloads");
}

QString FileShelfViewModel::emptySymbol() const {
    return m_source == Source::shelf ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("arrow.down.circle");
}

QString FileShelfViewModel::emptyTitle() const {
    return m_source == Source::shelf ? tr("Drop files here") : tr("Downloads is empty");
}

QString FileShelfViewModel::emptyLine() const {
    return m_source == Source::shelf ? tr("Drag from your file manager, desktop, anywhere")
                                     : tr("New downloads will appear here automatically");
}

void FileShelfViewModel::selectSource(int source) {
    // Numbers outside the enum are ignored, so Source(source) never holds a value the other
    // methods do not handle.
    if (source == int(Source::shelf) || source == int(Source::downloads))
        selectSource(Source(source));
}

void FileShelfViewModel::selectSource(Source source) {
    setSource(source, true);
}

void FileShelfViewModel::setSource(Source source, bool animated) {
    if (source == m_source)
        return;
    m_source = source;
    // A notification passes false and a pressed segment passes true; QML reads the value when
    // sourceChanged fires.
    m_animateSourceChange = animated;
    follow();
    emit sourceChanged();
    // isEmpty and showsClearAll depend on the source, so they are announced as well.
    emit contentChanged();
}

// The Downloads list is asked for only while it is shown: asking makes it, and making it reads the folder.
void FileShelfViewModel::follow() {
    // Once followed, the Downloads list stays connected after a switch back to the shelf, so its
    // events still run sync, which then copies the shelf.
    if (m_source == Source::downloads && m_downloads) {
        followObject(this, m_followedDownloads, qobject_cast<DownloadsManager*>(m_downloads->get()),
                     [this](DownloadsManager* next) {
                         connect(next, &DownloadsManager::filesChanged, this, &FileShelfViewModel::sync);
                     });
    }
    sync();
}

void FileShelfViewModel::sync() {
    // A missing or deleted manager shows an empty grid.
    if (m_source == Source::shelf)
        m_files->setFiles(m_shelf ? m_shelf->files() : QList<ShelfFile>());
    else
        m_files->setFiles(m_followedDownloads ? m_followedDownloads->files() : QList<ShelfFile>());
    // The first Downloads listing can leave the count at 0, so no countChanged fires. The flag
    // catches that case: it is true while the list waits for its first listing, and turns false
    // when the listing arrives, making isEmpty true.
    if (awaitingDownloads() != m_awaitedDownloads) {
        m_awaitedDownloads = !m_awaitedDownloads;
        emit contentChanged();
    }
}

bool FileShelfViewModel::awaitingDownloads() const {
    return m_source == Source::downloads && m_followedDownloads && !m_followedDownloads->hasListed();
}

const ShelfFile* FileShelfViewModel::shownFile(const QString& id) const {
    return m_files->file(QUuid::fromString(id));
}

void FileShelfViewModel::remove(const QString& id) {
    // On Downloads nothing is removed, and a removal never touches the file on disk.
    if (canRemove() && m_shelf)
        m_shelf->remove(QUuid::fromString(id));
}

void FileShelfViewModel::clearAll() {
    if (m_source == Source::shelf && m_shelf)
        m_shelf->clearAll();
}

void FileShelfViewModel::open(const QString& id) {
    // shownFile searches the model, so only a tile that is shown now can be opened.
    if (const ShelfFile* file = shownFile(id); file && m_fileActions)
        m_fileActions->openFileInWorkspace(file->url);
}

void FileShelfViewModel::openDownloadsFolder() {
    if (!m_fileActions || !m_followedDownloads)
        return;
    // When the desktop names no Downloads folder, nothing opens.
    if (const auto& folder = m_followedDownloads->directory())
        m_fileActions->openFileInWorkspace(QUrl::fromLocalFile(*folder));
}

void FileShelfViewModel::dragOut(const QString& id) {
    const ShelfFile* file = shownFile(id);
    if (!file || !m_fileActions)
        return;
    // The drag runs its own event loop, in which the list may change (a Downloads event) and the tile go with its
    // row: the drag holds what it needs by value and belongs to no tile.
    const QUrl url = file->url;
    const QImage icon = file->icon;
    m_fileActions->dragFile(nullptr, url, icon);
}
