#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace platform {
class FileIcons;
}

// One file of the Shelf tab, from the shelf or from the Downloads list. Made once and never changed; two records
// are the same record when their ids are equal, whatever else they hold.
struct ShelfFile {
    // Pixels of the stored icon: a 40-point tile on a screen of twice the density.
    static constexpr int iconSide = 80;

    QUuid id;
    QUrl url;
    // The last path component.
    QString name;
    QImage icon;
    // Bytes, from the path's own attributes (a folder's entry, a link itself); 0 when they cannot be read.
    qint64 size = 0;
    QDateTime timestamp;

    // Reads the name, icon and size of `url` now. The file need not exist.
    static ShelfFile make(const QUrl& url, const QUuid& id, const QDateTime& timestamp,
                          const platform::FileIcons& icons);

    friend bool operator==(const ShelfFile& a, const ShelfFile& b) { return a.id == b.id; }
};
