#include "clipboard/ClipboardContent.h"

#include "clipboard/RtfReader.h"
#include "text/TextRules.h"

#include <QColorSpace>
#include <QHashFunctions>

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

struct ClipboardContent::Payload {
    Kind kind = Kind::Text;
    QString text;
    // Texts compare by canonical equivalence: their canonical forms, made once.
    QString canonicalText;
    QImage image;
    QUrl url;
    RichText richText;
    QString preview;
    // The payload is shared by every copy of the content, which may be read on several threads at once: what is
    // made on first use is made under a once-flag or a lock.
    // Made on the first comparison with an image of the same size and format.
    std::once_flag fingerprintOnce;
    size_t fingerprint = 0;
    std::mutex thumbnailLock;
    QImage thumbnail;
    int thumbnailHeight = 0;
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
    p->image = image;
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

const QImage& ClipboardContent::image() const {
    return d->image;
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
    if (d->image.isNull() || maxHeight <= 0)
        return {};
    if (d->image.height() <= maxHeight)
        return d->image;
    const std::lock_guard lock(d->thumbnailLock);
    if (d->thumbnailHeight != maxHeight) {
        d->thumbnail = d->image.scaledToHeight(maxHeight, Qt::SmoothTransformation);
        d->thumbnailHeight = maxHeight;
    }
    return d->thumbnail;
}

namespace {

qsizetype rowBytes(const QImage& image) {
    // Only the bytes that hold pixels: the padding at the end of a scan line is not part of the image.
    return (qsizetype(image.width()) * image.depth() + 7) / 8;
}

// A cheap fingerprint of an image: its size and format and a sample of its scan lines. Equal images have equal
// fingerprints; equal fingerprints are confirmed by a full comparison, so the sample decides nothing alone.
size_t imageFingerprint(const QImage& image) {
    size_t seed = qHashMulti(0, image.width(), image.height(), int(image.format()));
    const int rows = image.height();
    const int samples = qMin(rows, 64);
    for (int i = 0; i < samples; ++i) {
        const int y = samples == 1 ? 0 : int(qint64(i) * (rows - 1) / (samples - 1));
        seed = qHash(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes(image)), seed);
    }
    return seed;
}

} // namespace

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
    const qsizetype bytes = rowBytes(a);
    for (int y = 0; y < a.height(); ++y) {
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(bytes)) != 0)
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
        const QImage& x = a.d->image;
        const QImage& y = b.d->image;
        if (x.isNull() || y.isNull())
            return x.isNull() == y.isNull();
        // Images of another size or pixel format never encode alike; only a likely match costs a fingerprint,
        // made once per image, and only equal fingerprints cost a full comparison.
        if (x.size() != y.size() || x.format() != y.format())
            return false;
        std::call_once(a.d->fingerprintOnce, [&] { a.d->fingerprint = imageFingerprint(x); });
        std::call_once(b.d->fingerprintOnce, [&] { b.d->fingerprint = imageFingerprint(y); });
        return a.d->fingerprint == b.d->fingerprint && ClipboardContent::sameImage(x, y);
    }
    }
    return false;
}
