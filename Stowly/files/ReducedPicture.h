#pragma once

#include <QImage>
#include <QSize>
#include <QString>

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

    // Reads the file at `path` at the size `sizeFor` gives for the picture's own size. Nothing when the file is no
    // regular file, holds no picture (or a broken or incomplete one), has a side of 0 or above `maxSide`, or
    // `stop` turns true while it is read.
    static std::optional<ReducedPicture> read(const QString& path, const std::function<QSize(QSize)>& sizeFor,
                                              int maxSide, std::shared_ptr<const std::atomic_bool> stop = {});
};
