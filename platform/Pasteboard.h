#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QPair>
#include <QUrl>

#include <functional>

class QObject;

namespace platform {

// The system clipboard seen as a pasteboard: one item of several typed representations, a counter that moves
// with every change, typed reads, and writes that build a new item between clearContents() and the last write.
class Pasteboard {
public:
    // Representations read and written as raw bytes.
    enum class DataType {
        TIFF,
        PNG,
        RTF,
    };

    virtual ~Pasteboard() = default;

    // Moves at every change of the clipboard, this process's own writes included, and never goes back. Reading it
    // is cheap: no round trip to the display server.
    virtual qint64 changeCount() const = 0;
    // Runs `changed` on the main thread each time changeCount() has moved, right after it moved (inside the write
    // for this process's own writes), until `context` is destroyed. Nothing runs while the clipboard stays as it
    // is: a reader that waits for this needs no timer of its own.
    virtual void observeChanges(QObject* context, std::function<void()> changed) = 0;

    // The file URLs on the clipboard, in order; other URLs are left out. Empty when there are none.
    virtual QList<QUrl> readFileURLs() const = 0;
    // The bytes of one representation; a null array when the clipboard does not offer it.
    virtual QByteArray dataForType(DataType type) const = 0;
    // The plain text; a null string when the clipboard offers none.
    virtual QString stringForType() const = 0;
    // Every representation the clipboard offers, by MIME type, in the owner's order; empty when it holds nothing.
    virtual QStringList formats() const = 0;
    // The bytes of one representation by MIME type; a null array when the clipboard does not offer it.
    virtual QByteArray dataForFormat(const QString& mimeType) const = 0;
    // Whether the owner marked the content as a secret (a password manager's copy), which must not be kept.
    virtual bool isConcealed() const = 0;

    // Empties the clipboard and starts a new item. Its result is not reported.
    virtual void clearContents() = 0;
    // Each write adds one representation to the item started by clearContents() and answers whether the
    // clipboard now offers it.
    virtual bool setString(const QString& text) = 0;
    virtual bool setData(const QByteArray& data, DataType type) = 0;
    virtual bool writeImage(const QImage& image) = 0;
    virtual bool writeFileURL(const QUrl& url) = 0;
    // Adds these representations (MIME type and bytes) to the item in one write, as they were read.
    virtual bool writeFormats(const QList<QPair<QString, QByteArray>>& representations) = 0;

    // The primary selection, which X11 offers to a middle-click paste, apart from the clipboard (no counter moves):
    // whether this process offers it now, the text it offers (read only while it does, so never waiting for
    // another client), and a text to offer in its place.
    virtual bool ownsSelection() const = 0;
    virtual QString ownSelectionString() const = 0;
    virtual void setSelectionString(const QString& text) = 0;
};

} // namespace platform
