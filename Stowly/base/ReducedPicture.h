#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A picture file read straight down to the size it is shown at. PNG and JPEG files are decoded a row at a time and
// each row is averaged into the small picture at once, so a picture of any size costs about as much memory as the
// small one; only a picture smaller than that on one side is kept whole, to be scaled up as usual. Other formats
// are decoded whole, one at a time, and only up to `wholePixelLimit`.
struct ReducedPicture {
    // Premultiplied ARGB32 at the size asked for; or the whole picture (ARGB32) when it is smaller than that on a
    // side, or of another format than PNG and JPEG.
    QImage image;
    // The picture's own size in pixels.
    QSize fullSize;

    // Pictures of other formats than PNG and JPEG larger than this are not read.
    static constexpr qint64 wholePixelLimit = 12'000'000;

    // Sees every pixel of the picture at its own size as 8-bit RGBA, straight alpha: `count` pixels of row `y`, the
    // i-th in column `first` + i * `step` (an interlaced PNG gives its rows in parts, pass by pass).
    using PixelVisitor = std::function<void(int y, const uchar* rgba, int count, int first, int step)>;

    // Reads the file at `path` at the size `sizeFor` gives for the picture's own size. Nothing when the file is no
    // regular file, holds no picture (or a broken or incomplete one), has a side of 0 or above `maxSide`, or
    // `stop` turns true while it is read.
    static std::optional<ReducedPicture> read(const QString& path, const std::function<QSize(QSize)>& sizeFor,
                                              int maxSide, std::shared_ptr<const std::atomic_bool> stop = {});
    // The same for a picture read from `device` (bytes in memory, say). With `visit`, every pixel is also shown to
    // it, so a JPEG is then decoded at its full size rather than scaled down by its decoder.
    static std::optional<ReducedPicture> read(QIODevice& device, const std::function<QSize(QSize)>& sizeFor,
                                              int maxSide, const PixelVisitor& visit = {},
                                              std::shared_ptr<const std::atomic_bool> stop = {});
};
