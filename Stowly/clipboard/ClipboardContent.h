#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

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
class ClipboardContent {
public:
    enum class Kind {
        Text,
        Image,
        FileURL,
        RTF,
    };

    static ClipboardContent fromText(const QString& text);
    static ClipboardContent fromImage(const QImage& image);
    static ClipboardContent fromFileURL(const QUrl& url);
    static ClipboardContent fromRichText(const RichText& richText);

    Kind kind() const;
    // The string of a text entry, or the plain string of rich text; empty for the other kinds.
    const QString& text() const;
    const QImage& image() const;
    const QUrl& fileURL() const;
    // Rich text; only for the RTF kind.
    const RichText& richText() const;

    // The one-line text of a history row: trimmed text or rich text cut at 120 characters with "…", "Image",
    // or the file's name.
    const QString& preview() const;
    // The image scaled to fit `maxHeight` pixels (never enlarged), kept for the next call with the same height.
    QImage thumbnail(int maxHeight) const;

    // Same kind and equal payload: texts by canonical equivalence, images by their pixels and everything their
    // TIFF encoding carries, file URLs by the URL, rich text by its RTF bytes.
    friend bool operator==(const ClipboardContent& a, const ClipboardContent& b);

    // Whether two images would encode alike: the same size, pixel format, pixels, colour table, resolution,
    // colour space and text, which is everything their TIFF encoding depends on.
    static bool sameImage(const QImage& a, const QImage& b);

private:
    struct Payload;
    explicit ClipboardContent(std::shared_ptr<Payload> payload);

    std::shared_ptr<Payload> d;
};
