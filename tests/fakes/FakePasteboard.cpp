#include "FakePasteboard.h"

namespace {

const QList<QPair<QString, platform::Pasteboard::DataType>> typedFormats = {
    {QStringLiteral("image/png"), platform::Pasteboard::DataType::PNG},
    {QStringLiteral("image/tiff"), platform::Pasteboard::DataType::TIFF},
    {QStringLiteral("text/rtf"), platform::Pasteboard::DataType::RTF},
};

} // namespace

void FakePasteboard::observeChanges(QObject* context, std::function<void()> changed) {
    m_changes.observe(context, std::move(changed));
}

void FakePasteboard::copy(const Contents& contents) {
    m_contents = contents;
    m_changes.move();
}

void FakePasteboard::copyText(const QString& text) {
    Contents contents;
    contents.string = text;
    copy(contents);
}

QList<QUrl> FakePasteboard::readFileURLs() const {
    ++contentReads;
    QList<QUrl> files;
    for (const QUrl& url : m_contents.fileURLs) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

QByteArray FakePasteboard::dataForType(DataType type) const {
    ++contentReads;
    return m_contents.data.value(type);
}

QString FakePasteboard::stringForType() const {
    ++contentReads;
    return m_contents.string.value_or(QString());
}

bool FakePasteboard::isConcealed() const {
    ++contentReads;
    return m_contents.concealed;
}

void FakePasteboard::clearContents() {
    m_contents = {};
    m_changes.move();
}

bool FakePasteboard::acceptsWrites() const {
    return !failWrites;
}

bool FakePasteboard::setString(const QString& text) {
    if (!acceptsWrites())
        return false;
    m_contents.string = text;
    m_changes.move();
    return true;
}

bool FakePasteboard::setData(const QByteArray& data, DataType type) {
    if (!acceptsWrites())
        return false;
    m_contents.data.insert(type, data);
    m_changes.move();
    return true;
}

bool FakePasteboard::writeImage(const QImage& image) {
    if (image.isNull() || !acceptsWrites())
        return false;
    m_contents.image = image;
    m_changes.move();
    return true;
}

bool FakePasteboard::writeFileURL(const QUrl& url) {
    if (!acceptsWrites())
        return false;
    m_contents.fileURLs.append(url);
    m_changes.move();
    return true;
}

QStringList FakePasteboard::formats() const {
    ++contentReads;
    QStringList names;
    if (m_contents.string)
        names.append(QStringLiteral("text/plain"));
    if (!m_contents.fileURLs.isEmpty())
        names.append(QStringLiteral("text/uri-list"));
    for (const auto& [name, type] : typedFormats) {
        if (m_contents.data.contains(type))
            names.append(name);
    }
    for (const auto& [name, bytes] : m_contents.other)
        names.append(name);
    return names;
}

QByteArray FakePasteboard::dataForFormat(const QString& mimeType) const {
    ++contentReads;
    if (mimeType == QStringLiteral("text/plain"))
        return m_contents.string ? m_contents.string->toUtf8() : QByteArray();
    if (mimeType == QStringLiteral("text/uri-list")) {
        QByteArray list;
        for (const QUrl& url : m_contents.fileURLs)
            list += url.toEncoded() + "\r\n";
        return list;
    }
    for (const auto& [name, type] : typedFormats) {
        if (name == mimeType)
            return m_contents.data.value(type);
    }
    for (const auto& [name, bytes] : m_contents.other) {
        if (name == mimeType)
            return bytes;
    }
    return {};
}

bool FakePasteboard::writeFormats(const QList<QPair<QString, QByteArray>>& representations) {
    if (!acceptsWrites())
        return false;
    for (const auto& [name, bytes] : representations) {
        if (name == QStringLiteral("text/plain")) {
            m_contents.string = QString::fromUtf8(bytes);
            continue;
        }
        if (name == QStringLiteral("text/uri-list")) {
            for (const QByteArray& line : bytes.split('\n')) {
                if (!line.trimmed().isEmpty())
                    m_contents.fileURLs.append(QUrl::fromEncoded(line.trimmed()));
            }
            continue;
        }
        bool typed = false;
        for (const auto& [typedName, type] : typedFormats) {
            if (typedName == name) {
                m_contents.data.insert(type, bytes);
                typed = true;
            }
        }
        if (!typed)
            m_contents.other.append({name, bytes});
    }
    m_changes.move();
    return true;
}
