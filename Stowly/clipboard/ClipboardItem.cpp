#include "clipboard/ClipboardItem.h"

#include "platform/Pasteboard.h"

#include <QBuffer>
#include <QImageWriter>

bool ClipboardItem::matches(const QString& query) const {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    QString haystack = preview();
    if (sourceApp) {
        haystack += QLatin1Char(' ');
        haystack += *sourceApp;
    }
    if (content.kind() == ClipboardContent::Kind::FileURL) {
        haystack += QLatin1Char(' ');
        haystack += content.fileURL().path(QUrl::FullyDecoded);
    }
    return haystack.toLower().contains(needle);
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

bool ClipboardItem::writeToPasteboard(platform::Pasteboard& pasteboard) const {
    using DataType = platform::Pasteboard::DataType;
    pasteboard.clearContents();
    switch (content.kind()) {
    case ClipboardContent::Kind::Text:
        return pasteboard.setString(content.text());
    case ClipboardContent::Kind::Image: {
        const bool wroteImage = pasteboard.writeImage(content.image());
        const QByteArray tiff = tiffData(content.image());
        const bool wroteTiff = !tiff.isEmpty() && pasteboard.setData(tiff, DataType::TIFF);
        return wroteImage || wroteTiff;
    }
    case ClipboardContent::Kind::FileURL:
        return pasteboard.writeFileURL(content.fileURL());
    case ClipboardContent::Kind::RTF: {
        const bool wroteRtf = pasteboard.setData(content.richText().rtfData(), DataType::RTF);
        const bool wroteString = pasteboard.setString(content.richText().string());
        return wroteRtf || wroteString;
    }
    }
    return false;
}
