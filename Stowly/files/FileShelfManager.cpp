#include "files/FileShelfManager.h"

#include "platform/Clock.h"
#include "platform/Services.h"

#include <QQmlEngine>
#include <QThread>

#include <algorithm>

FileShelfManager::FileShelfManager(const platform::FileIcons& icons, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_icons(icons), m_clock(clock) {}

FileShelfManager& FileShelfManager::shared() {
    static FileShelfManager* instance = [] {
        const platform::Services& services = platform::Services::installed();
        auto* m = new FileShelfManager(*services.fileIcons, *services.clock);
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return *instance;
}

void FileShelfManager::addFile(const QUrl& url) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (std::any_of(m_files.cbegin(), m_files.cend(), [&url](const ShelfFile& file) { return file.url == url; }))
        return;
    m_files.prepend(ShelfFile::make(url, QUuid::createUuid(), m_clock.now(), m_icons));
    emit filesChanged();
}

void FileShelfManager::addFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        addFile(url);
}

void FileShelfManager::remove(const QUuid& id) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_files.removeIf([&id](const ShelfFile& file) { return file.id == id; }) > 0)
        emit filesChanged();
}

void FileShelfManager::remove(const QString& id) {
    remove(QUuid(id));
}

void FileShelfManager::clearAll() {
    Q_ASSERT(QThread::currentThread() == thread());
    m_files.clear();
    emit filesChanged();
}
