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
    // True while the icon and size are still to be read (the shelf reads a large drop a slice at a time once it is
    // on the shelf): the icon is then null and the size 0.
    bool detailsPending = false;

    // Reads the name, icon and size of `url` now. The file need not exist.
    static ShelfFile make(const QUrl& url, const QUuid& id, const QDateTime& timestamp,
                          const platform::FileIcons& icons);
    // The record with its name, its icon and size left to readDetails.
    static ShelfFile withDetailsPending(const QUrl& url, const QUuid& id, const QDateTime& timestamp);
    // Reads the icon and size of the path now.
    void readDetails(const platform::FileIcons& icons);

    friend bool operator==(const ShelfFile& a, const ShelfFile& b) { return a.id == b.id; }
};
