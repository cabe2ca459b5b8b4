#include "platform/linux/QtPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

QtPasteboard::QtPasteboard(X11ClipboardReader::Limits limits)
    : m_clipboard(QGuiApplication::clipboard()),
      m_reader(
          std::move(limits), [this](const ClipboardSnapshot& snapshot) { snapshotRead(snapshot); },
          [this] {
              if (currentOwner() == XCB_NONE) {
                  m_foreign = {};
                  m_ownContent = false;
                  m_item = {};
              }
          }) {
    // Whoever listens to Qt's clipboard signals (every Qt Quick text field does, to know whether it can paste)
    // reads the new owner's content at once on the main thread, waiting up to 5 s per request: one silent
    // owner would freeze the panel. This pasteboard's counter is the process's one account of changes.
    m_clipboard->blockSignals(true);
    // Without an X display (the offscreen platform) there is no other client to read from.
    if (xcb_connection_t* c = qtConnection()) {
        // Every window of this process's connection, Qt's clipboard owner among them, is known by its identifier
        // before it owns anything: the reader never asks this process for what it wrote itself.
        const xcb_setup_t* setup = xcb_get_setup(c);
        m_reader.setOwnClient(setup->resource_id_base, setup->resource_id_mask);
        static const char name[] = "CLIPBOARD";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
        if (atom)
            m_clipboardAtom = atom->atom;
        m_reader.start();
    }
}

QtPasteboard::~QtPasteboard() = default;

quint32 QtPasteboard::currentOwner() const {
    xcb_connection_t* c = qtConnection();
    if (!c || m_clipboardAtom == XCB_ATOM_NONE)
        return XCB_NONE;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboardAtom), nullptr), &std::free);
    return owner ? owner->owner : XCB_NONE;
}

void QtPasteboard::snapshotRead(const ClipboardSnapshot& snapshot) {
    // Only what the clipboard's owner of this moment offers counts: a read that ended after another client, or
    // this process, took the clipboard is out of date, and the newer owner's read follows. What this process
    // wrote itself was counted when it was written.
    if (m_reader.isOwn(snapshot.owner) || currentOwner() != snapshot.owner)
        return;
    m_foreign = snapshot;
    m_ownContent = false;
    // What this process wrote is no longer offered: a picture copied back is not kept beyond its time on the
    // clipboard.
    m_item = {};
    if (!snapshot.initial)
        m_changes.move();
}

void QtPasteboard::observeChanges(QObject* context, std::function<void()> changed) {
    m_changes.observe(context, std::move(changed));
}

std::optional<QByteArray> QtPasteboard::offered(const QString& target) const {
    if (m_ownContent) {
        if (const auto it = m_item.data.constFind(target); it != m_item.data.cend())
            return it.value();
        if (target == uriListType && !m_item.urls.isEmpty()) {
            QByteArray list;
            for (const QUrl& url : m_item.urls)
                list += url.toEncoded() + "\r\n";
            return list;
        }
        if (target == QStringLiteral("image/png") && !m_item.image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            m_item.image.save(&buffer, "PNG");
            return png;
        }
        return std::nullopt;
    }
    if (const auto it = m_foreign.data.constFind(target); it != m_foreign.data.cend())
        return it.value();
    return std::nullopt;
}

QList<QUrl> QtPasteboard::readFileURLs() const {
    QList<QUrl> candidates;
    if (const auto list = offered(uriListType))
        candidates = parseUriList(*list, false);
    else if (const auto gnome = offered(gnomeFilesType))
        candidates = parseUriList(*gnome, true);
    QList<QUrl> files;
    for (const QUrl& url : std::as_const(candidates)) {
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    return files;
}

QByteArray QtPasteboard::dataForType(DataType type) const {
    for (const QString& name : mimeTypes(type)) {
        if (const auto bytes = offered(name)) {
            // A representation that is offered but empty still counts as offered.
            return bytes->isNull() ? QByteArray("") : *bytes;
        }
    }
    return {};
}

QString QtPasteboard::stringForType() const {
    if (m_ownContent)
        return m_item.text.value_or(QString());
    return m_foreign.text;
}

bool QtPasteboard::ownsSelection() const {
    // Both answered from what this process knows: no round trip.
    return m_clipboard->supportsSelection() && m_clipboard->ownsSelection();
}

QString QtPasteboard::ownSelectionString() const {
    if (!ownsSelection())
        return {};
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Selection);
    return data ? data->text() : QString();
}

void QtPasteboard::setSelectionString(const QString& text) {
    if (m_clipboard->supportsSelection())
        m_clipboard->setText(text, QClipboard::Selection);
}

bool QtPasteboard::isConcealed() const {
    for (const QString& name : concealedTypes) {
        if (const auto hint = offered(name); hint && hint->trimmed() == "secret")
            return true;
    }
    return false;
}

void QtPasteboard::clearContents() {
    m_item = {};
    m_ownContent = true;
    m_clipboard->clear(QClipboard::Clipboard);
    m_changes.move();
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
    m_ownContent = true;
    m_changes.move();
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
    QStringList names;
    if (!stringForType().isNull())
        names.append(QStringLiteral("text/plain"));
    if (m_ownContent) {
        if (!m_item.urls.isEmpty())
            names.append(uriListType);
        if (!m_item.image.isNull())
            names.append(QStringLiteral("image/png"));
        for (auto it = m_item.data.cbegin(); it != m_item.data.cend(); ++it) {
            if (!names.contains(it.key()))
                names.append(it.key());
        }
        return names;
    }
    // Another client's copy: the representations that were read of it.
    for (auto it = m_foreign.data.cbegin(); it != m_foreign.data.cend(); ++it) {
        if (!names.contains(it.key()))
            names.append(it.key());
    }
    return names;
}

QByteArray QtPasteboard::dataForFormat(const QString& mimeType) const {
    if (mimeType == QStringLiteral("text/plain")) {
        const QString text = stringForType();
        return text.isNull() ? QByteArray() : text.toUtf8();
    }
    const auto bytes = offered(mimeType);
    if (!bytes)
        return {};
    return bytes->isNull() ? QByteArray("") : *bytes;
}

bool QtPasteboard::writeFormats(const QList<QPair<QString, QByteArray>>& representations) {
    for (const auto& [type, bytes] : representations) {
        if (type == QStringLiteral("text/plain"))
            m_item.text = QString::fromUtf8(bytes);
        else
            m_item.data.insert(type, bytes);
    }
    return publish();
}

} // namespace platform::linux_
