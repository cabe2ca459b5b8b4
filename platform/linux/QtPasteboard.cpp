#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform::linux_ {

namespace {

const QString uriListType = QStringLiteral("text/uri-list");
// GNOME's file managers put the copied files here, after a first line "copy" or "cut".
const QString gnomeFilesType = QStringLiteral("x-special/gnome-copied-files");
// Password managers mark a copied secret with one of these, holding "secret".
const QStringList concealedTypes = {QStringLiteral("x-kde-passwordManagerHint"),
                                    QStringLiteral("text/x-kde-passwordManagerHint")};

QStringList mimeTypes(Pasteboard::DataType type) {
    switch (type) {
    case Pasteboard::DataType::TIFF:
        return {QStringLiteral("image/tiff")};
    case Pasteboard::DataType::PNG:
        return {QStringLiteral("image/png")};
    case Pasteboard::DataType::RTF:
        return {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};
    }
    return {};
}

QList<QUrl> parseUriList(const QByteArray& bytes, bool skipFirstLine) {
    QList<QUrl> urls;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = skipFirstLine ? 1 : 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        urls.append(QUrl::fromEncoded(line));
    }
    return urls;
}

} // namespace

QtPasteboard::QtPasteboard() : m_clipboard(QGuiApplication::clipboard()) {
    QObject::connect(m_clipboard, &QClipboard::dataChanged, &m_context, [this] { ++m_changeCount; });
}

QtPasteboard::~QtPasteboard() = default;

const QMimeData* QtPasteboard::current() const {
    return m_clipboard->mimeData(QClipboard::Clipboard);
}

QList<QUrl> QtPasteboard::readFileURLs() const {
    const QMimeData* mime = current();
    if (!mime)
        return {};
    QList<QUrl> candidates;
    if (mime->hasFormat(uriListType))
        candidates = parseUriList(mime->data(uriListType), false);
    else if (mime->hasFormat(gnomeFilesType))
        candidates = parseUriList(mime->data(gnomeFilesType), true);
    QList<QUrl> files;
    for (const QUrl& url : std::as_const(candidates)) {
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    return files;
}

QByteArray QtPasteboard::dataForType(DataType type) const {
    const QMimeData* mime = current();
    if (!mime)
        return {};
    for (const QString& name : mimeTypes(type)) {
        if (mime->hasFormat(name)) {
            QByteArray bytes = mime->data(name);
            // A representation that is offered but empty still counts as offered.
            if (bytes.isNull())
                bytes = QByteArray("");
            return bytes;
        }
    }
    return {};
}

QString QtPasteboard::stringForType() const {
    const QMimeData* mime = current();
    if (!mime || !mime->hasText())
        return {};
    QString text = mime->text();
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

bool QtPasteboard::isConcealed() const {
    const QMimeData* mime = current();
    if (!mime)
        return false;
    for (const QString& name : concealedTypes) {
        if (mime->hasFormat(name) && mime->data(name).trimmed() == "secret")
            return true;
    }
    return false;
}

void QtPasteboard::clearContents() {
    m_item = {};
    m_clipboard->clear(QClipboard::Clipboard);
}

bool QtPasteboard::publish() {
    auto* mime = new QMimeData;
    if (m_item.text)
        mime->setText(*m_item.text);
    for (auto it = m_item.data.cbegin(); it != m_item.data.cend(); ++it)
        mime->setData(it.key(), it.value());
    if (!m_item.image.isNull())
        mime->setImageData(m_item.image);
    if (!m_item.urls.isEmpty())
        mime->setUrls(m_item.urls);
    m_clipboard->setMimeData(mime, QClipboard::Clipboard);
    return m_clipboard->ownsClipboard();
}

bool QtPasteboard::setString(const QString& text) {
    m_item.text = text;
    return publish();
}

bool QtPasteboard::setData(const QByteArray& data, DataType type) {
    for (const QString& name : mimeTypes(type))
        m_item.data.insert(name, data);
    return publish();
}

bool QtPasteboard::writeImage(const QImage& image) {
    if (image.isNull())
        return false;
    m_item.image = image;
    return publish();
}

bool QtPasteboard::writeFileURL(const QUrl& url) {
    if (!url.isValid())
        return false;
    m_item.urls.append(url);
    return publish();
}

QStringList QtPasteboard::formats() const {
    const QMimeData* mime = current();
    return mime ? mime->formats() : QStringList();
}

QByteArray QtPasteboard::dataForFormat(const QString& mimeType) const {
    const QMimeData* mime = current();
    if (!mime || !mime->hasFormat(mimeType))
        return {};
    return mime->data(mimeType);
}

bool QtPasteboard::writeFormats(const QList<QPair<QString, QByteArray>>& representations) {
    for (const auto& [type, bytes] : representations)
        m_item.data.insert(type, bytes);
    return publish();
}

} // namespace platform::linux_
