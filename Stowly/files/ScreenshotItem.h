#pragma once

#include "files/ThumbnailCache.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

// One screenshot of the list. Made once and never changed; a file that comes back into the list gets a new id.
struct ScreenshotItem {
    QUuid id;
    QUrl url;
    // What its thumbnail is made of: the file as it was when the item was made. The list keeps no pixels; a tile
    // reads the thumbnail when it comes on screen (ScreenshotThumbnails), from the desktop's thumbnail cache.
    ThumbnailCache::Stamp thumbnail;
    // The file's creation date, else the moment the item was made.
    QDateTime date;
    // The size text; empty when the size could not be read.
    QString size;
};
