#pragma once

#include "platform/Pasteboard.h"
#include "platform/PasteboardChanges.h"

#include <QMap>

#include <optional>

// A pasteboard in memory. Another application's copy replaces the whole content and moves the counter; this
// process's writes move it too, as the X11 clipboard does. Reads of content are counted.
class FakePasteboard final : public platform::Pasteboard {
public:
    struct Contents {
        QList<QUrl> fileURLs;
        QMap<DataType, QByteArray> data;
        std::optional<QString> string;
        // What writeImage() put there.
        QImage image;
        bool concealed = false;
        // Representations of other MIME types, in the owner's order.
        QList<QPair<QString, QByteArray>> other;
    };

    // Another application copies.
    void copy(const Contents& contents);
    void copyText(const QString& text);
    const Contents& contents() const { return m_contents; }

    qint64 changeCount() const override { return m_changes.count(); }
    // Observers run synchronously, inside the copy or write that moved the counter.
    void observeChanges(QObject* context, std::function<void()> changed) override;
    QList<QUrl> readFileURLs() const override;
    QByteArray dataForType(DataType type) const override;
    QString stringForType() const override;
    bool isConcealed() const override;

    void clearContents() override;
    bool setString(const QString& text) override;
    bool setData(const QByteArray& data, DataType type) override;
    bool writeImage(const QImage& image) override;
    bool writeFileURL(const QUrl& url) override;
    // The typed fields appear under their MIME types: "text/plain" (UTF-8), "text/uri-list", "image/png",
    // "image/tiff", "text/rtf"; the rest are `other`.
    QStringList formats() const override;
    QByteArray dataForFormat(const QString& mimeType) const override;
    bool writeFormats(const QList<QPair<QString, QByteArray>>& representations) override;
    bool ownsSelection() const override { return selection.has_value(); }
    QString ownSelectionString() const override { return selection.value_or(QString()); }
    void setSelectionString(const QString& text) override { selection = text; }

    // What this process offers as the primary selection; none when another program has it.
    std::optional<QString> selection;

    // While set, every write fails and leaves the pasteboard as it is.
    bool failWrites = false;
    // How many times content was read (any of the typed reads).
    mutable int contentReads = 0;

private:
    bool acceptsWrites() const;

    Contents m_contents;
    platform::PasteboardChanges m_changes;
};
