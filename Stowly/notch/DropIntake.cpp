#include "notch/DropIntake.h"

#include "clipboard/ClipboardContent.h"
#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "platform/DropData.h"
#include "platform/MainThread.h"

#include <QFileInfo>

namespace {

// The file URL, spelled without a host, when it names a file of this machine that is there; an empty URL
// otherwise.
QUrl existingFile(const QUrl& url) {
    const QUrl file = platform::localFileUrl(url);
    return !file.isEmpty() && QFileInfo::exists(file.toLocalFile()) ? file : QUrl();
}

// Lines of the text that name existing files: file URLs or absolute paths.
QList<QUrl> filesNamedIn(const QString& text) {
    QList<QUrl> files;
    const QStringList pieces = text.trimmed().split(QLatin1Char('\n'));
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.startsWith(QLatin1String("file://"))) {
            if (const QUrl file = existingFile(QUrl(piece)); !file.isEmpty())
                files.append(file);
        } else if (piece.startsWith(QLatin1Char('/')) && QFileInfo::exists(piece)) {
            files.append(QUrl::fromLocalFile(piece));
        }
    }
    return files;
}

} // namespace

bool handleDrop(const platform::DropData& drop, FileShelfManager& shelf, ClipboardManager& clipboard) {
    platform::checkMainThread("handleDrop");
    // In order: a link to an existing file, text whose lines name existing files, file URLs, the data of one file
    // URL, and last the text itself as a clipboard entry. An X11 drag carries no promised files (files the
    // dragging program writes only once the drop is taken), so none are looked for.
    if (const auto link = drop.urlString()) {
        if (const QUrl file = existingFile(QUrl(link->trimmed())); !file.isEmpty()) {
            shelf.addFile(file);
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
