#pragma once

#include "files/ShelfFile.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace platform {
class Clock;
class FileIcons;
} // namespace platform

// The files dropped on the panel or the notch, most recently added first, each URL once. Holds references only:
// nothing here touches a file on disk, and nothing is kept across launches.
class FileShelfManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
public:
    FileShelfManager(const platform::FileIcons& icons, platform::Clock& clock, QObject* parent = nullptr);

    static FileShelfManager& shared();

    const QList<ShelfFile>& files() const { return m_files; }
    int fileCount() const { return int(m_files.size()); }

    // Puts the file on top unless its URL is on the shelf already (the URL as written: another spelling of the
    // same file counts as another file).
    void addFile(const QUrl& url);
    // addFile for each URL in turn, so the list's last new file ends up on top.
    void addFiles(const QList<QUrl>& urls);
    void remove(const QUuid& id);
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void clearAll();

signals:
    void filesChanged();

private:
    const platform::FileIcons& m_icons;
    platform::Clock& m_clock;
    QList<ShelfFile> m_files;
};
