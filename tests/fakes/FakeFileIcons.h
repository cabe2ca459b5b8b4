#pragma once

#include "platform/FileIcons.h"

#include <QStringList>

// One plain picture for every file; records the paths asked about.
class FakeFileIcons final : public platform::FileIcons {
public:
    QImage iconForFile(const QString& path, int side) const override {
        asked.append(path);
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(QColor(90, 140, 220));
        return image;
    }
    mutable QStringList asked;
};
