#include "clipboard/ClipboardContent.h"

#include "clipboard/RtfReader.h"
#include "base/TextRules.h"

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
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return {};
    return bytes;
}

namespace {

// What equal TIFF representations have in common: their length and a hash of their bytes.
struct Fingerprint {
    qsizetype bytes = 0;
    size_t hash = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

Fingerprint fingerprintOf(const QByteArray& tiff) {
    return {tiff.size(), qHash(QByteArrayView(tiff), 0)};
}

struct Decoded {
    QImage image;
    QByteArray format;
};

// Decodes by content, whatever type the bytes were offered as; the same bytes always give the same picture.
Decoded decode(const QByteArray& bytes) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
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

std::optional<ClipboardContent> ClipboardContent::fromImageData(const QList<QByteArray>& encodings) {
    qsizetype first = 0;
    Decoded picture;
    for (; first < encodings.size() && picture.image.isNull(); ++first)
        picture = decode(encodings[first]);
    if (picture.image.isNull())
        return std::nullopt;
    QByteArray kept = encodings[first - 1];
    QByteArray keptFormat = picture.format;
    const QByteArray tiff = tiffData(picture.image);
    // A smaller encoding of the same picture (a PNG beside an uncompressed TIFF) is kept in its place when it
    // gives exactly the same TIFF representation, so that nothing an entry answers changes.
    for (qsizetype i = first; i < encodings.size(); ++i) {
        if (encodings[i].size() >= kept.size())
            continue;
        const Decoded other = decode(encodings[i]);
        if (!other.image.isNull() && tiffData(other.image) == tiff) {
            kept = encodings[i];
            keptFormat = other.format;
        }
    }

    auto p = std::make_shared<Payload>();
    p->kind = Kind::Image;
    p->imageData = kept;
    p->imageFormat = keptFormat;
    p->fingerprint = fingerprintOf(tiff);
    p->thumbnail = fitted(picture.image, thumbnailPixelHeight);
    p->thumbnailHeight = thumbnailPixelHeight;
    p->preview = QStringLiteral("Image");
    return ClipboardContent(std::move(p));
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
