#pragma once

#include "platform/DropData.h"

#include <QHash>

class QMimeData;

namespace platform::linux_ {

// A drop's data as X11 applications offer it through XDND, in MIME formats:
//   link URL       text/x-moz-url (UTF-16, URL then title), else _NETSCAPE_URL (UTF-8, the same lines)
//   plain text     text/plain;charset=utf-8, else text/plain (UTF8_STRING and STRING arrive as these)
//   file URLs      the entries of text/uri-list naming files of this machine (comment lines skipped, CRLF or LF
//                  line ends), without their host
//   file URL data  the first of those, as its bytes
//   other names    the paths of the entries naming files of this machine whose names are not UTF-8
// Qt's X11 layer renames some formats on the way in: text/x-moz-url arrives as (one entry of) text/uri-list, and
// UTF8_STRING, STRING and TEXT as text/plain; the raw formats above are what drags within the process carry.
class MimeDropData final : public DropData {
public:
    explicit MimeDropData(const QMimeData* data);

    QStringList typeNames() const override;
    std::optional<QString> urlString() const override;
    std::optional<QString> plainText() const override;
    QList<QUrl> fileURLs() const override;
    QByteArray fileURLData() const override;
    QList<QByteArray> filePathsNotUtf8() const override;

private:
    // The format's bytes, fetched from the dragging application once per drop: on X11 every read is another
    // transfer of the whole payload (megabytes for a drop of many files or a long text).
    QByteArray bytes(const QString& format) const;
    QList<QByteArray> uriListEntries() const;

    const QMimeData* m_data;
    mutable QHash<QString, QByteArray> m_fetched;
};

} // namespace platform::linux_
