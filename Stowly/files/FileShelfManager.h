#pragma once

#include "files/ShelfFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace platform {
class Clock;
class FileIcons;
} // namespace platform

// The files dropped on the panel or the notch, most recently added first, each URL once. Holds references only:
// nothing here touches a file on disk, and nothing is kept across launches.
//
// A drop of any size is one change of the list, made in time linear in the drop. A record's icon and size are read
// from the file system: for the top of a drop (what the grid shows first) before the drop is on the shelf, for the
// rest of a large drop afterwards, top down, in short slices between events, so that the panel keeps answering.
class FileShelfManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made where the application is assembled")
    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
public:
    FileShelfManager(const platform::FileIcons& icons, platform::Clock& clock, QObject* parent = nullptr);

    const QList<ShelfFile>& files() const { return m_files; }
    int fileCount() const { return int(m_files.size()); }

    // Puts the file on top unless its path is on the shelf already. A local path is taken clean, "." and ".." by
    // name, without following links: "h/./a.txt" and "h/../h/a.txt" are "h/a.txt", while a path through a link
    // stays as it was named and is a file of its own.
    void addFile(const QUrl& url);
    // addFile for each URL in turn, so the list's last new file ends up on top; one change for them all.
    void addFiles(const QList<QUrl>& urls);
    void remove(const QUuid& id);
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void clearAll();

    // Records whose icon and size are still to be read, at least this many are read before a drop is on the
    // shelf: more than the grid shows at once.
    static constexpr int detailsReadAtOnce = 64;
    // Beyond those, reading stops for the event loop after this long.
    static constexpr int detailsSliceMs = 8;
    // How often the records read meanwhile are announced as a change.
    static constexpr int detailsAnnounceMs = 200;

signals:
    void filesChanged();

private:
    // Reads pending records from the top down, at least `atLeast` of them and then until the slice's time is up;
    // answers whether one was read.
    bool readDetails(int atLeast);
    void readDetailsLater();
    void announce();

    const platform::FileIcons& m_icons;
    platform::Clock& m_clock;
    QList<ShelfFile> m_files;
    // The URLs of m_files: the duplicate test of an addition.
    QSet<QUrl> m_urls;
    // Every record above this index has its details.
    qsizetype m_detailsFrom = 0;
    bool m_detailsScheduled = false;
    // Details read since the last change was announced, and when that was.
    bool m_detailsUnannounced = false;
    QElapsedTimer m_sinceAnnounced;
};
