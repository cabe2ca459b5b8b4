#pragma once

#include "platform/DropData.h"

class QMimeData;

namespace platform::linux_ {

// A drop's data as X11 applications offer it through XDND, in MIME formats:
//   link URL       text/x-moz-url (UTF-16, URL then title), else _NETSCAPE_URL (UTF-8, the same lines)
//   plain text     text/plain;charset=utf-8, else text/plain (UTF8_STRING and STRING arrive as these)
//   file URLs      the file: entries of text/uri-list (comment lines skipped, CRLF or LF line ends)
//   file URL data  the first file: entry of text/uri-list, as its bytes
class MimeDropData final : public DropData {
public:
    explicit MimeDropData(const QMimeData* data);

    QStringList typeNames() const override;
    std::optional<QString> urlString() const override;
    std::optional<QString> plainText() const override;
    QList<QUrl> fileURLs() const override;
    QByteArray fileURLData() const override;

private:
    QList<QByteArray> uriListEntries() const;

    const QMimeData* m_data;
};

} // namespace platform::linux_
