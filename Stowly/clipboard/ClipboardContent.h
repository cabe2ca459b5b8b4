#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

// Rich text as it was copied: the RTF bytes, kept as they are so that writing the entry back gives the other
// application exactly what it copied, and the text and attribute flag read from them once.
class RichText {
public:
    // None when the bytes are not RTF.
    static std::optional<RichText> fromRtf(const QByteArray& data);

    // The RTF export of the whole text: the bytes it was read from.
    const QByteArray& rtfData() const { return m_rtf; }
    const QString& string() const { return m_string; }
    bool hasAttributes() const { return m_hasAttributes; }

private:
    QByteArray m_rtf;
    QString m_string;
    bool m_hasAttributes = false;
};

// The payload of one clipboard history entry: text, an image, a file URL or rich text. A value type whose
// payload is shared and never changed, so copying an entry costs nothing and shares the image.
//
// An image copied in another application is kept as the bytes it was copied as (a PNG stays a PNG), with what
// comparing and showing it need, made once when it is read: a fingerprint of its TIFF representation and a
// thumbnail. The picture itself is decoded again whenever it is asked for and never kept.
//
// A picture that decodes to more than `wholePictureBytes` is never held whole, nor its TIFF representation: it is
// read a row at a time, into its thumbnail and a fingerprint of its pixels, and such pictures are equal when their
// sizes and pixels are.
class ClipboardContent {
public:
    enum class Kind {
        Text,
        Image,
        FileURL,
        RTF,
    };

    static ClipboardContent fromText(const QString& text);
    // A picture made in this process, kept as it is.
    static ClipboardContent fromImage(const QImage& image);
    // A picture as one copy offered it, in one or more encodings (for instance its TIFF and its PNG data), the
    // preferred first: the picture is the first encoding that decodes, and the entry keeps the smallest of the
    // encodings that decode to the same TIFF representation. Decodes the pictures, so it may take a while on a
    // large one; touches nothing shared, so it may run on any thread. None when no encoding decodes, or when `stop`
    // turns true while a large picture is read.
    static std::optional<ClipboardContent> fromImageData(const QList<QByteArray>& encodings,
                                                         std::shared_ptr<const std::atomic_bool> stop = {});
    // Pictures that decode to more than this are read a row at a time, never whole (see above).
    static constexpr qint64 wholePictureBytes = 16 * 1024 * 1024;
    // Pictures wider or taller than this are not taken for images.
    static constexpr int maxPictureSide = 65535;
    static ClipboardContent fromFileURL(const QUrl& url);
    static ClipboardContent fromRichText(const RichText& richText);

    Kind kind() const;
    // The string of a text entry, or the plain string of rich text; empty for the other kinds.
    const QString& text() const;
    // The picture of an image entry, decoded anew at each call from the bytes kept; null for the other kinds.
    QImage image() const;
    // The bytes an image entry keeps and their format ("png", "tiff", ...); empty for a picture made in this
    // process and for the other kinds.
    const QByteArray& imageData() const;
    const QByteArray& imageFormat() const;
    // Whether the image is one of those too large to hold whole: it is only ever handled as its bytes.
    bool isLargeImage() const;
    const QUrl& fileURL() const;
    // Rich text; only for the RTF kind.
    const RichText& richText() const;

    // The one-line text of a history row: trimmed text or rich text cut at 120 characters with "…", "Image",
    // or the file's name.
    const QString& preview() const;
    // The image scaled to fit `maxHeight` pixels and eight times as many in width (never enlarged). The one at
    // `thumbnailPixelHeight` was made with the entry; another height is made from the picture and kept until the
    // next call with yet another height.
    QImage thumbnail(int maxHeight) const;
    // The height of the thumbnail made with each image entry: a 48-point preview on a screen of 2 pixels per point.
    static constexpr int thumbnailPixelHeight = 96;

    // Same kind and equal payload: texts by canonical equivalence, images by their TIFF representations, file
    // URLs by the URL, rich text by its RTF bytes. Images whose TIFF fingerprints match but whose bytes differ
    // are decoded and compared in full; the answer is remembered by both.
    friend bool operator==(const ClipboardContent& a, const ClipboardContent& b);
    // Compares with each of `others` now, so that the comparisons that need the pictures decoded are made on the
    // calling thread (a worker) and later ones with the same payloads answer at once.
    void compareAhead(const QList<ClipboardContent>& others) const;

    // Whether two pictures are alike in every respect: the same size, pixel format, pixels, colour table,
    // resolution, colour space and text.
    static bool sameImage(const QImage& a, const QImage& b);

private:
    struct Payload;
    explicit ClipboardContent(std::shared_ptr<Payload> payload);

    std::shared_ptr<Payload> d;
};

// The TIFF encoding of an image; empty when it cannot be made.
QByteArray tiffData(const QImage& image);
