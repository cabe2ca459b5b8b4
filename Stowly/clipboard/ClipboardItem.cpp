#include "clipboard/ClipboardItem.h"

#include "platform/Pasteboard.h"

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

bool ClipboardItem::writeToPasteboard(platform::Pasteboard& pasteboard) const {
    using DataType = platform::Pasteboard::DataType;
    pasteboard.clearContents();
    switch (content.kind()) {
    case ClipboardContent::Kind::Text:
        return pasteboard.setString(content.text());
    case ClipboardContent::Kind::Image: {
        // A picture too large to hold whole goes back as the bytes it came as, under their own type: decoding it
        // and offering it in every encoding would hold the main thread and the memory for seconds.
        if (content.isLargeImage())
            return pasteboard.writeFormats(
                {{QStringLiteral("image/") + QString::fromLatin1(content.imageFormat()), content.imageData()}});
        const QImage picture = content.image();
        const bool wroteImage = pasteboard.writeImage(picture);
        const QByteArray tiff = tiffData(picture);
        const bool wroteTiff = !tiff.isEmpty() && pasteboard.setData(tiff, DataType::TIFF);
        // The bytes it was copied as go back too, where they are not the TIFF data: what the other application
        // gave, rather than a new encoding of it.
        const bool wroteOriginal =
            content.imageFormat() == "png" && pasteboard.setData(content.imageData(), DataType::PNG);
        return wroteImage || wroteTiff || wroteOriginal;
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
