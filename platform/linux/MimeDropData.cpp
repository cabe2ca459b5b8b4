/*
 * Reads a drop's MIME data for the DropData interface, fetching each format's bytes from the drag
 * source at most once and keeping them in m_fetched. urlString tries text/x-moz-url (UTF-16), then
 * _NETSCAPE_URL (UTF-8), and answers the first line of whichever is non-empty. plainText reads
 * only the text/plain formats. The three file accessors all walk the non-comment entries of
 * text/uri-list, through localFileUrl or localFilePathNotUtf8. A null QMimeData gives empty
 * answers from every public accessor.
 */
#include "platform/linux/MimeDropData.h"

#include <QMimeData>

namespace platform::linux_ {

namespace {

const QString mozUrlType = QStringLiteral("text/x-moz-url");
const QString netscapeUrlType = QStringLiteral("_NETSCAPE_URL");
const QString uriListType = QStringLiteral("text/uri-list");

QString firstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Some applications end their strings with the NUL of C, which is no part of the text.
QByteArray withoutTrailingNuls(QByteArray bytes) {
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

} // namespace

MimeDropData::MimeDropData(const QMimeData* data) : m_data(data) {}

QByteArray MimeDropData::bytes(const QString& format) const {
    // Empty results are cached too, so a format that gave nothing is not transferred again.
    const auto fetched = m_fetched.constFind(format);
    if (fetched != m_fetched.cend())
        return *fetched;
    return *m_fetched.insert(format, m_data->data(format));
}

QStringList MimeDropData::typeNames() const {
    return m_data ? m_data->formats() : QStringList();
}

std::optional<QString> MimeDropData::urlString() const {
    if (!m_data)
        return std::nullopt;
    if (m_data->hasFormat(mozUrlType)) {
        const QByteArray moz = bytes(mozUrlType);
        // UTF-16 in the machine's byte order, sometimes with a byte-order mark.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(moz.constData()), moz.size() / 2);
        if (text.startsWith(QChar(0xfeff)))
            text.remove(0, 1);
        // Removes every NUL in the text, not only trailing ones.
        text.remove(QChar(0));
        const QString url = firstLine(text);
        if (!url.isEmpty())
            return url;
    }
    if (m_data->hasFormat(netscapeUrlType)) {
        const QString url = firstLine(QString::fromUtf8(withoutTrailingNuls(bytes(netscapeUrlType))));
        if (!url.isEmpty())
            return url;
    }
    return std::nullopt;
}

std::optional<QString> MimeDropData::plainText() const {
    // Only text the drag offers as text: QMimeData would also make text out of a URI list.
    if (!m_data)
        return std::nullopt;
    // The charset form is tried first, and both are decoded as UTF-8.
    for (const QString& format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (m_data->hasFormat(format))
            return QString::fromUtf8(withoutTrailingNuls(bytes(format)));
    }
    return std::nullopt;
}

QList<QByteArray> MimeDropData::uriListEntries() const {
    QList<QByteArray> entries;
    if (!m_data || !m_data->hasFormat(uriListType))
        return entries;
    // Splitting on LF and then trimming also handles CRLF ends: "a\r\n#c\r\nb" gives "a" and "b".
    const QList<QByteArray> lines = bytes(uriListType).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        entries.append(line);
    }
    return entries;
}

QList<QUrl> MimeDropData::fileURLs() const {
    QList<QUrl> files;
    for (const QByteArray& entry : uriListEntries()) {
        const QUrl file = localFileUrl(entry);
        if (!file.isEmpty())
            files.append(file);
    }
    return files;
}

// Answers only the first entry that localFileUrl accepts, as encoded bytes; entries it rejects are
// skipped.
QByteArray MimeDropData::fileURLData() const {
    for (const QByteArray& entry : uriListEntries()) {
        if (const QUrl file = localFileUrl(entry); !file.isEmpty())
            return file.toEncoded();
    }
    return {};
}

QList<QByteArray> MimeDropData::filePathsNotUtf8() const {
    QList<QByteArray> paths;
    for (const QByteArray& entry : uriListEntries()) {
        if (QByteArray path = localFilePathNotUtf8(entry); !path.isEmpty())
            paths.append(std::move(path));
    }
    return paths;
}

} // namespace platform::linux_
