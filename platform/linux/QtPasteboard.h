#pragma once

#include "platform/Pasteboard.h"
#include "platform/PasteboardChanges.h"
#include "platform/linux/X11ClipboardReader.h"

#include <QMap>

#include <functional>
#include <optional>

class QClipboard;

namespace platform::linux_ {

// The X11 clipboard. Other clients' copies are read off the main thread by X11ClipboardReader, and the counter
// moves when one has been read in full (or found unreadable), so the typed reads answer at once from that
// snapshot and never wait for another client. This process's own copies go through QClipboard, which serves
// them to other clients; each write moves the counter before it returns and is read back from what was
// written. X11 keeps no change counter of its own. QClipboard's signals are blocked while it exists: their
// listeners would read other clients' copies on the main thread.
class QtPasteboard final : public Pasteboard {
public:
    explicit QtPasteboard(X11ClipboardReader::Limits limits = {});
    ~QtPasteboard() override;

    qint64 changeCount() const override { return m_changes.count(); }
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
    QStringList formats() const override;
    QByteArray dataForFormat(const QString& mimeType) const override;
    bool writeFormats(const QList<QPair<QString, QByteArray>>& representations) override;
    bool ownsSelection() const override;
    QString ownSelectionString() const override;
    void setSelectionString(const QString& text) override;

private:
    // What this process is putting on the clipboard: every write publishes the whole item again, so the
    // clipboard always offers all representations written since clearContents().
    struct Item {
        std::optional<QString> text;
        QMap<QString, QByteArray> data;
        QImage image;
        QList<QUrl> urls;
    };

    // The clipboard's owner as the X server sees it now: one round trip, answered by the server alone.
    quint32 currentOwner() const;
    // The bytes offered for a target: what this process wrote while it owns the clipboard, else what was read.
    std::optional<QByteArray> offered(const QString& target) const;
    bool publish();
    void snapshotRead(const ClipboardSnapshot& snapshot);

    QClipboard* m_clipboard;
    quint32 m_clipboardAtom = 0;
    // Whether the clipboard holds what this process wrote last rather than another client's copy.
    bool m_ownContent = false;
    Item m_item;
    ClipboardSnapshot m_foreign;
    X11ClipboardReader m_reader;
    PasteboardChanges m_changes;
};

} // namespace platform::linux_
