#pragma once

#include "clipboard/ClipboardManager.h"
#include "base/SettingsManager.h"

#include "FakeClock.h"
#include "FakePasteboard.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

// A clipboard history on fakes: pasteboard, desktop, clock and settings, all owned together.
struct ClipboardWorld {
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeClock clock;
    MemoryUserDefaults defaults;
    SettingsManager settings{defaults};
    ClipboardManager manager{pasteboard, workspace, clock, settings};
};

// An image as the bytes of one file format ("PNG", "TIFF").
inline QByteArray encodedImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Pixels that do not compress, so that the encoded image stays as large as a screenshot of busy content.
inline QImage noiseImage(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), width);
    return image;
}
