#include "FakePasteboard.h"

void FakePasteboard::copy(const Contents& contents) {
    m_contents = contents;
    ++m_changeCount;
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
    ++m_changeCount;
}

bool FakePasteboard::write() {
    if (failWrites)
        return false;
    ++m_changeCount;
    return true;
}

bool FakePasteboard::setString(const QString& text) {
    if (!write())
        return false;
    m_contents.string = text;
    return true;
}

bool FakePasteboard::setData(const QByteArray& data, DataType type) {
    if (!write())
        return false;
    m_contents.data.insert(type, data);
    return true;
}

bool FakePasteboard::writeImage(const QImage& image) {
    if (image.isNull() || !write())
        return false;
    m_contents.image = image;
    return true;
}

bool FakePasteboard::writeFileURL(const QUrl& url) {
    if (!write())
        return false;
    m_contents.fileURLs.append(url);
    return true;
}
