#include "clipboard/ClipboardContent.h"

#include "clipboard/RtfReader.h"
#include "base/TextRules.h"
#include "base/ReducedPicture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QHash>
#include <QHashFunctions>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <cstring>
#include <mutex>

std::optional<RichText> RichText::fromRtf(const QByteArray& data) {
    const std::optional<RtfDocument> document = readRtf(data);
    if (!document)
        return std::nullopt;
    RichText text;
    text.m_rtf = data;
    text.m_string = document->plainText;
    text.m_hasAttributes = document->hasAttributes;
    return text;
}

QByteArray tiffData(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray bytes;
    // Room for the whole encoding at once: grown step by step, it would briefly need twice its size.
    bytes.reserve(image.sizeInBytes() + 64 * 1024);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return {};
    return bytes;
}

namespace {

// What equal TIFF representations have in common: their length and a hash of their bytes. For a picture too large
// to hold whole, what equal pictures have in common: their size and two independent sums over their pixels, 128
// bits that tell pictures apart as surely as comparing them would.
struct Fingerprint {
    bool ofPixels = false;
    qsizetype bytes = 0;
    size_t hash = 0;
    QSize size;
    quint64 second = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

Fingerprint fingerprintOf(const QByteArray& tiff) {
    return {false, tiff.size(), qHash(QByteArrayView(tiff), 0), {}, 0};
}

quint64 mixed(quint64 x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Sums of one value for each pixel, made of its place and its colour, so that the order in which the pixels come
// (row by row, or pass by pass for an interlaced PNG) does not matter.
class PixelSums {
public:
    void add(int y, const uchar* rgba, int count, int first, int step) {
        const quint64 row = quint64(quint32(y)) << 32;
        for (int i = 0, x = first; i < count; ++i, x += step, rgba += 4) {
            quint32 pixel;
            memcpy(&pixel, rgba, 4);
            const quint64 one = mixed((row | quint32(x)) * 0x9e3779b97f4a7c15ULL ^ pixel);
            m_first += one;
            m_second += mixed(one ^ 0x6a09e667f3bcc909ULL);
        }
    }
    Fingerprint fingerprint(QSize size) const { return {true, 0, size_t(m_first), size, m_second}; }

private:
    quint64 m_first = 0;
    quint64 m_second = 0;
};

// A device that reads the bytes where they are (QByteArray shares its data; nothing is copied).
class ReadOnlyBytes : public QBuffer {
public:
    explicit ReadOnlyBytes(const QByteArray& bytes) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
};

// The picture's size and format by its header alone; nothing is decoded.
struct Header {
    QSize size;
    QByteArray format;
};

Header headerOf(const QByteArray& bytes) {
    ReadOnlyBytes buffer(bytes);
    QImageReader reader(&buffer);
    return {reader.size(), reader.format()};
}

bool holdsTooMuchWhole(QSize size) {
    return size.isValid() && qint64(size.width()) * size.height() * 4 > ClipboardContent::wholePictureBytes;
}

// A picture too large to hold whole, read a row at a time: its thumbnail and the fingerprint of its pixels.
struct LargePicture {
    QImage thumbnail;
    Fingerprint fingerprint;
};

std::optional<LargePicture> readLarge(const QByteArray& bytes, int thumbnailHeight,
                                      const std::shared_ptr<const std::atomic_bool>& stop) {
    ReadOnlyBytes buffer(bytes);
    PixelSums sums;
    const auto fit = [thumbnailHeight](QSize full) {
        const QSize box(thumbnailHeight * 8, thumbnailHeight);
        return full.width() <= box.width() && full.height() <= box.height() ? full
                                                                            : full.scaled(box, Qt::KeepAspectRatio);
    };
    const std::optional<ReducedPicture> picture = ReducedPicture::read(
        buffer, fit, ClipboardContent::maxPictureSide,
        [&sums](int y, const uchar* rgba, int count, int first, int step) { sums.add(y, rgba, count, first, step); },
        stop);
    if (!picture)
        return std::nullopt;
    return LargePicture{picture->image, sums.fingerprint(picture->fullSize)};
}

struct Decoded {
    QImage image;
    QByteArray format;
};

// Decodes by content, whatever type the bytes were offered as; the same bytes always give the same picture.
Decoded decode(const QByteArray& bytes) {
    ReadOnlyBytes buffer(bytes);
    QImageReader reader(&buffer);
    Decoded decoded;
    // Asked before reading: once the picture is read, there is nothing left to tell the format by.
    decoded.format = reader.format();
    decoded.image = reader.read();
    if (decoded.image.isNull())
        decoded.format.clear();
    return decoded;
}

// Fits into `maxHeight` pixels of height and eight times that of width, never enlarged: a preview row draws no
// more, however wide the picture. Eight bits a channel are plenty for a preview, whatever the picture has.
QImage fitted(const QImage& image, int maxHeight) {
    const QSize box(maxHeight * 8, maxHeight);
    if (image.isNull() || maxHeight <= 0)
        return {};
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

std::atomic<quint64> nextSerial{1};

} // namespace

struct ClipboardContent::Payload {
    Kind kind = Kind::Text;
    QString text;
    // Texts compare by canonical equivalence: their canonical forms, made once.
    QString canonicalText;
    QUrl url;
    RichText richText;
    QString preview;

    // An image: the picture made in this process, or the bytes it was copied as.
    QImage picture;
    QByteArray imageData;
    QByteArray imageFormat;
    Fingerprint fingerprint;
    bool large = false;
    // Names this payload in the comparisons remembered by others; never reused.
    quint64 serial = nextSerial.fetch_add(1);

    // The payload is shared by every copy of the content, which may be read on several threads at once: what
    // changes after it is made changes under this lock.
    std::mutex lock;
    QImage thumbnail;
    int thumbnailHeight = 0;
    // The answers of comparisons that needed both pictures decoded, by the other payload's serial.
    QHash<quint64, bool> comparisons;

    QImage decodedPicture() const { return picture.isNull() ? decode(imageData).image : picture; }

    std::optional<bool> rememberedComparison(quint64 other) {
        const std::lock_guard guard(lock);
        if (const auto it = comparisons.constFind(other); it != comparisons.cend())
            return it.value();
        return std::nullopt;
    }
    void rememberComparison(quint64 other, bool same) {
        const std::lock_guard guard(lock);
        comparisons.insert(other, same);
    }
};

ClipboardContent::ClipboardContent(std::shared_ptr<Payload> payload) : d(std::move(payload)) {}

namespace {

// Trims, then keeps the first 120 characters and adds "…" when there were more.
QString previewText(const QString& text) {
    const QString trimmed = text.trimmed();
    const QString cut = TextRules::prefixCharacters(trimmed, 120);
    return cut.size() < trimmed.size() ? cut + QChar(0x2026) : trimmed;
}

QString lastPathComponent(const QUrl& url) {
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QStringLiteral("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

ClipboardContent ClipboardContent::fromText(const QString& text) {
    auto p = std::make_shared<Payload>();
    p->kind = Kind::Text;
    p->text = text;
    p->canonicalText = TextRules::canonicalForm(text);
    p->preview = previewText(text);
    return ClipboardContent(std::move(p));
}

ClipboardContent ClipboardContent::fromImage(const QImage& image) {
    auto p = std::make_shared<Payload>();
    p->kind = Kind::Image;
    p->picture = image;
    p->fingerprint = fingerprintOf(tiffData(image));
    p->thumbnail = fitted(image, thumbnailPixelHeight);
    p->thumbnailHeight = thumbnailPixelHeight;
    p->preview = QStringLiteral("Image");
    return ClipboardContent(std::move(p));
}

std::optional<ClipboardContent> ClipboardContent::fromImageData(const QList<QByteArray>& encodings,
                                                                std::shared_ptr<const std::atomic_bool> stop) {
    for (qsizetype first = 0; first < encodings.size(); ++first) {
        const Header header = headerOf(encodings[first]);
        if (header.size.isValid() && (header.size.width() > maxPictureSide || header.size.height() > maxPictureSide))
            continue;
        QByteArray kept = encodings[first];
        QByteArray keptFormat = header.format;
        auto p = std::make_shared<Payload>();
        p->kind = Kind::Image;
        p->preview = QStringLiteral("Image");
        p->thumbnailHeight = thumbnailPixelHeight;
        // A smaller encoding of the same picture (a PNG beside an uncompressed TIFF) is kept in its place when it
        // gives exactly the same TIFF representation (or, for a large one, the same pixels), so that nothing an
        // entry answers changes. Only encodings of the same size can be the same picture.
        const auto smallerOfTheSameSize = [&](qsizetype i, QSize size) {
            return encodings[i].size() < kept.size() && headerOf(encodings[i]).size == size;
        };
        if (holdsTooMuchWhole(header.size)) {
            const std::optional<LargePicture> picture = readLarge(encodings[first], thumbnailPixelHeight, stop);
            if (!picture)
                continue;
            for (qsizetype i = first + 1; i < encodings.size(); ++i) {
                if (!smallerOfTheSameSize(i, header.size))
                    continue;
                const std::optional<LargePicture> other = readLarge(encodings[i], 1, stop);
                if (other && other->fingerprint == picture->fingerprint) {
                    kept = encodings[i];
                    keptFormat = headerOf(encodings[i]).format;
                }
            }
            p->large = true;
            p->fingerprint = picture->fingerprint;
            p->thumbnail = fitted(picture->thumbnail, thumbnailPixelHeight);
        } else {
            const Decoded picture = decode(encodings[first]);
            if (picture.image.isNull())
                continue;
            keptFormat = picture.format;
            const QByteArray tiff = tiffData(picture.image);
            for (qsizetype i = first + 1; i < encodings.size(); ++i) {
                if (!smallerOfTheSameSize(i, picture.image.size()))
                    continue;
                const Decoded other = decode(encodings[i]);
                if (!other.image.isNull() && tiffData(other.image) == tiff) {
                    kept = encodings[i];
                    keptFormat = other.format;
                }
            }
            p->fingerprint = fingerprintOf(tiff);
            p->thumbnail = fitted(picture.image, thumbnailPixelHeight);
        }
        p->imageData = kept;
        p->imageFormat = keptFormat;
        return ClipboardContent(std::move(p));
    }
    return std::nullopt;
}

ClipboardContent ClipboardContent::fromFileURL(const QUrl& url) {
    auto p = std::make_shared<Payload>();
    p->kind = Kind::FileURL;
    p->url = url;
    p->preview = lastPathComponent(url);
    return ClipboardContent(std::move(p));
}

ClipboardContent ClipboardContent::fromRichText(const RichText& richText) {
    auto p = std::make_shared<Payload>();
    p->kind = Kind::RTF;
    p->richText = richText;
    p->text = richText.string();
    p->preview = previewText(richText.string());
    return ClipboardContent(std::move(p));
}

ClipboardContent::Kind ClipboardContent::kind() const {
    return d->kind;
}

const QString& ClipboardContent::text() const {
    return d->text;
}

QImage ClipboardContent::image() const {
    return d->kind == Kind::Image ? d->decodedPicture() : QImage();
}

const QByteArray& ClipboardContent::imageData() const {
    return d->imageData;
}

const QByteArray& ClipboardContent::imageFormat() const {
    return d->imageFormat;
}

bool ClipboardContent::isLargeImage() const {
    return d->large;
}

const QUrl& ClipboardContent::fileURL() const {
    return d->url;
}

const RichText& ClipboardContent::richText() const {
    return d->richText;
}

const QString& ClipboardContent::preview() const {
    return d->preview;
}

QImage ClipboardContent::thumbnail(int maxHeight) const {
    if (d->kind != Kind::Image || maxHeight <= 0)
        return {};
    {
        const std::lock_guard guard(d->lock);
        if (d->thumbnailHeight == maxHeight)
            return d->thumbnail;
    }
    const QImage picture = d->decodedPicture();
    const QImage made = fitted(picture, maxHeight);
    // The whole picture is not kept beside the entry as a thumbnail.
    if (made.cacheKey() == picture.cacheKey())
        return made;
    const std::lock_guard guard(d->lock);
    d->thumbnail = made;
    d->thumbnailHeight = maxHeight;
    return made;
}

bool ClipboardContent::sameImage(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.size() != b.size() || a.format() != b.format() || a.dotsPerMeterX() != b.dotsPerMeterX() ||
        a.dotsPerMeterY() != b.dotsPerMeterY() || a.colorTable() != b.colorTable() || a.colorSpace() != b.colorSpace())
        return false;
    const QStringList keys = a.textKeys();
    if (keys != b.textKeys())
        return false;
    for (const QString& key : keys) {
        if (a.text(key) != b.text(key))
            return false;
    }
    if (a.cacheKey() == b.cacheKey())
        return true;
    // Only the bytes that hold pixels: the padding at the end of a scan line is not part of the image.
    const size_t bytes = (size_t(a.width()) * size_t(a.depth()) + 7) / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}

bool operator==(const ClipboardContent& a, const ClipboardContent& b) {
    if (a.d == b.d)
        return true;
    if (a.d->kind != b.d->kind)
        return false;
    switch (a.d->kind) {
    case ClipboardContent::Kind::Text:
        return a.d->canonicalText == b.d->canonicalText;
    case ClipboardContent::Kind::FileURL:
        return a.d->url == b.d->url;
    case ClipboardContent::Kind::RTF:
        return a.d->richText.rtfData() == b.d->richText.rtfData();
    case ClipboardContent::Kind::Image: {
        ClipboardContent::Payload& x = *a.d;
        ClipboardContent::Payload& y = *b.d;
        // Different fingerprints: different TIFF representations. The same bytes: the same picture.
        if (x.fingerprint != y.fingerprint)
            return false;
        if (!x.imageData.isEmpty() && x.imageFormat == y.imageFormat && x.imageData == y.imageData)
            return true;
        if (x.fingerprint.ofPixels)
            return true;
        // Otherwise only the TIFF representations themselves can tell: a fingerprint may be shared by chance.
        if (const std::optional<bool> known = x.rememberedComparison(y.serial))
            return *known;
        if (const std::optional<bool> known = y.rememberedComparison(x.serial))
            return *known;
        const bool same = tiffData(x.decodedPicture()) == tiffData(y.decodedPicture());
        x.rememberComparison(y.serial, same);
        y.rememberComparison(x.serial, same);
        return same;
    }
    }
    return false;
}

void ClipboardContent::compareAhead(const QList<ClipboardContent>& others) const {
    for (const ClipboardContent& other : others)
        [[maybe_unused]] const bool same = *this == other;
}
