#pragma once

#include "platform/FileIcons.h"

#include <QStringList>

// One plain picture for every file, shared as the desktop's pictures are shared by type (so a drop of many files
// costs no picture per file); records the paths asked about.
class FakeFileIcons final : public platform::FileIcons {
public:
    QImage iconForFile(const QString& path, int side) const override {
        asked.append(path);
        if (m_image.width() != side) {
            m_image = QImage(side, side, QImage::Format_ARGB32);
            m_image.fill(QColor(90, 140, 220));
        }
        return m_image;
    }
    mutable QStringList asked;

private:
    mutable QImage m_image;
};
