#pragma once

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QtEndian>

#include <optional>
#include <vector>

#include <zlib.h>

namespace flat_png_detail {

inline void chunk(QByteArray& png, const char* type, const QByteArray& data) {
    const QByteArray tagged = QByteArray(type, 4) + data;
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(tagged.constData()), uInt(tagged.size()))), crc);
    png += QByteArray(length, 4) + tagged + QByteArray(crc, 4);
}

} // namespace flat_png_detail

// A PNG of one colour, with one pixel of another at `dot` if given: two palette entries, one bit a pixel, written a
// row at a time. A picture of a thousand megapixels takes a few kilobytes of memory to make and about a hundred
// kilobytes of file, as a flat screenshot of that size does.
inline QByteArray flatPng(QSize size, QColor color, std::optional<QPoint> dot = {}, QColor dotColor = Qt::red) {
    using flat_png_detail::chunk;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 1; // bits a pixel
    header[9] = 3; // palette
    chunk(png, "IHDR", header);
    const QByteArray palette = QByteArray() + char(color.red()) + char(color.green()) + char(color.blue()) +
                               char(dotColor.red()) + char(dotColor.green()) + char(dotColor.blue());
    chunk(png, "PLTE", palette);

    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<Bytef> row(1 + (size_t(size.width()) + 7) / 8, 0);
    std::vector<Bytef> out(64 * 1024);
    QByteArray compressed;
    const auto feed = [&](const Bytef* data, size_t length, int flush) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = uInt(length);
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    for (int y = 0; y < size.height(); ++y) {
        const bool dotted = dot && dot->y() == y;
        if (dotted)
            row[1 + size_t(dot->x()) / 8] |= Bytef(0x80 >> (dot->x() % 8));
        feed(row.data(), row.size(), Z_NO_FLUSH);
        if (dotted)
            row[1 + size_t(dot->x()) / 8] = 0;
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", {});
    return png;
}
