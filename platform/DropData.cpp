#include "platform/DropData.h"

#include <QSysInfo>

namespace platform {

QUrl localFileUrl(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains('\0') || !path.isValidUtf8())
        return {};
    const QString host = url.host();
    if (host.isEmpty())
        return url;
    static const QString thisMachine = QSysInfo::machineHostName();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
        host.compare(thisMachine, Qt::CaseInsensitive) != 0)
        return {};
    return QUrl::fromLocalFile(url.path());
}

QUrl localFileUrl(const QByteArray& encoded) {
    return encoded.isValidUtf8() ? localFileUrl(QUrl::fromEncoded(encoded, QUrl::StrictMode)) : QUrl();
}

} // namespace platform
