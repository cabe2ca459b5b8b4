#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>

// One screenshot of the list. Made once and never changed; a file that comes back into the list gets a new id.
struct ScreenshotItem {
    QUuid id;
    QUrl url;
    // 200 x 200, the picture fitted inside and centred, transparent around it.
    QImage thumbnail;
    // The file's creation date, else the moment the item was made.
    QDateTime date;
    // The size text; empty when the size could not be read.
    QString size;
};
