#include "notch/DropIntake.h"

#include "clipboard/ClipboardContent.h"
#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "platform/DropData.h"

#include <QFileInfo>

namespace {

// A file URL of this machine whose file is there. A file URL naming another host is no local path.
bool namesExistingFile(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile())
        return false;
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return false;
    return QFileInfo::exists(url.toLocalFile());
}

// Lines of the text that name existing files: file URLs or absolute paths.
QList<QUrl> filesNamedIn(const QString& text) {
    QList<QUrl> files;
    const QStringList pieces = text.trimmed().split(QLatin1Char('\n'));
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.startsWith(QLatin1String("file://"))) {
            const QUrl url(piece);
            if (namesExistingFile(url))
                files.append(url);
        } else if (piece.startsWith(QLatin1Char('/')) && QFileInfo::exists(piece)) {
            files.append(QUrl::fromLocalFile(piece));
        }
    }
    return files;
}

} // namespace

bool handleDrop(const platform::DropData& drop, FileShelfManager& shelf, ClipboardManager& clipboard) {
    // X11 drags carry no promised files, so the check that keeps one browser's drags away from them has nothing
    // to decide, and there is no promised-files step.
    if (const auto link = drop.urlString()) {
        const QUrl url(link->trimmed());
        if (namesExistingFile(url)) {
            shelf.addFile(url);
            return true;
        }
    }

    if (const auto text = drop.plainText()) {
        const QList<QUrl> named = filesNamedIn(*text);
        for (const QUrl& url : named)
            shelf.addFile(url);
        if (!named.isEmpty())
            return true;
    }

    const QList<QUrl> files = drop.fileURLs();
    if (!files.isEmpty()) {
        shelf.addFiles(files);
        return true;
    }

    const QByteArray data = drop.fileURLData();
    if (!data.isEmpty()) {
        const QUrl url = QUrl::fromEncoded(data, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative()) {
            shelf.addFile(url);
            return true;
        }
    }

    const auto text = drop.plainText();
    if (!text)
        return false;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return false;
    clipboard.addItem(ClipboardContent::fromText(trimmed), QStringLiteral("Drop"));
    return true;
}
