#pragma once

#include "platform/Pasteboard.h"

#include <QMap>
#include <QObject>

#include <optional>

class QClipboard;
class QMimeData;

namespace platform::linux_ {

// The X11 clipboard through QClipboard. X11 keeps no change counter, so this one counts every change of the
// clipboard's content that Qt reports: a new owner, another copy by the same owner, and this process's own
// writes, which Qt reports synchronously, so a write has moved the counter by the time it returns.
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }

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

private:
    // What this process is putting on the clipboard: every write publishes the whole item again, so the
    // clipboard always offers all representations written since clearContents().
    struct Item {
        std::optional<QString> text;
        QMap<QString, QByteArray> data;
        QImage image;
        QList<QUrl> urls;
    };

    const QMimeData* current() const;
    bool publish();

    QClipboard* m_clipboard;
    QObject m_context;
    qint64 m_changeCount = 0;
    Item m_item;
};

} // namespace platform::linux_
