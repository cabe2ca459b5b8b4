#include "platform/DropData.h"

#include <QSysInfo>

#include <optional>

namespace platform {

namespace {

// The bytes of the path of a file URL of this machine, without a NUL; nothing for any other URL.
std::optional<QByteArray> pathOnThisMachine(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString host = url.host();
    static const QString thisMachine = QSysInfo::machineHostName();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
        host.compare(thisMachine, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains('\0'))
        return std::nullopt;
    return path;
}

} // namespace

QUrl localFileUrl(const QUrl& url) {
    const std::optional<QByteArray> path = pathOnThisMachine(url);
    if (!path || !path->isValidUtf8())
        return {};
    return url.host().isEmpty() ? url : QUrl::fromLocalFile(url.path());
}

QUrl localFileUrl(const QByteArray& encoded) {
    return encoded.isValidUtf8() ? localFileUrl(QUrl::fromEncoded(encoded, QUrl::StrictMode)) : QUrl();
}

QByteArray localFilePathNotUtf8(const QByteArray& encoded) {
    // Most entries are UTF-8 through and through: the whole entry decoded is a quick test that skips them.
    if (QByteArray::fromPercentEncoding(encoded).isValidUtf8() || !encoded.isValidUtf8())
        return {};
    const std::optional<QByteArray> path = pathOnThisMachine(QUrl::fromEncoded(encoded, QUrl::StrictMode));
    return path && !path->isValidUtf8() ? *path : QByteArray();
}

} // namespace platform
