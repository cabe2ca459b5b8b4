#include "notch/DropIntake.h"

#include "clipboard/ClipboardContent.h"
#include "clipboard/ClipboardManager.h"
#include "files/FileShelfManager.h"
#include "platform/DropData.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtConcurrent>

#include <cstdio>

#include <sys/stat.h>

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

// Puts the text on top of the clipboard history. A long text is made into an entry on a worker thread (its
// comparison form and preview cost seconds for tens of megabytes) and added when that is done, as the history
// does with a long text copied; the drop is answered at once.
void keepText(const QString& text, ClipboardManager& clipboard) {
    const QString source = QStringLiteral("Drop");
    if (text.size() * qsizetype(sizeof(QChar)) <= clipboardInlineDecodeBytes) {
        clipboard.addItem(ClipboardContent::fromText(text), source);
        return;
    }
    // Making an entry touches nothing but the text (ClipboardManager::readContent runs it on workers too).
    platform::deliverLater(
        QtConcurrent::run([text] { return ClipboardContent::fromText(text); }), &clipboard,
        [&clipboard, source](const ClipboardContent& content) { clipboard.addItem(content, source); });
}

// The paths that name something there.
QList<QByteArray> existing(const QList<QByteArray>& paths) {
    QList<QByteArray> found;
    for (const QByteArray& path : paths) {
        struct stat info {};
        if (::stat(path.constData(), &info) == 0)
            found.append(path);
    }
    return found;
}

// What is said of files left out for their names: each name as text shows it, a replacement character for each
// byte that is not UTF-8; a long list names its first few.
QString notPutOnShelfText(const QList<QByteArray>& paths) {
    const auto quoted = [](const QByteArray& path) {
        return QStringLiteral("\u201c%1\u201d").arg(QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1)));
    };
    const QString why = QStringLiteral("not valid UTF-8, and the shelf keeps only files whose names are");
    if (paths.size() == 1)
        return QStringLiteral("%1 was not put on the shelf: its name is %2.").arg(quoted(paths.first()), why);
    constexpr qsizetype named = 3;
    QStringList names;
    for (qsizetype i = 0; i < std::min(named, paths.size()); ++i)
        names.append(quoted(paths[i]));
    if (paths.size() > named)
        names.append(QStringLiteral("%1 more").arg(paths.size() - named));
    return QStringLiteral("%1 dropped files were not put on the shelf (%2): their names are %3.")
        .arg(paths.size())
        .arg(names.join(QStringLiteral(", ")), why);
}

bool takeDrop(const platform::DropData& drop, FileShelfManager& shelf, ClipboardManager& clipboard, bool textMayBeKept,
              const DropNotice& tell) {
    // In order: a link to an existing file, text whose lines name existing files, file URLs, the data of one file
    // URL, and last the text itself as a clipboard entry. An X11 drag carries no promised files (files the
    // dragging program writes only once the drop is taken), so none are looked for.
    if (const auto link = drop.urlString()) {
        if (const QUrl file = existingFile(QUrl(link->trimmed())); !file.isEmpty()) {
            shelf.addFile(file);
            return true;
        }
    }

    // Every step takes only files that are there, so a name the drag offers for a file that does not exist (or
    // cannot exist) never becomes a tile; the drop then goes on to the next step as for any unusable value. Many
    // files go to the shelf as one addition. The text is read once: the lines' step and the last step share it.
    const std::optional<QString> text = drop.plainText();
    if (text) {
        const QList<QUrl> named = filesNamedIn(*text);
        if (!named.isEmpty()) {
            shelf.addFiles(named);
            return true;
        }
    }

    QList<QUrl> files;
    for (const QUrl& url : drop.fileURLs()) {
        if (const QUrl file = existingFile(url); !file.isEmpty())
            files.append(file);
    }
    if (!files.isEmpty()) {
        shelf.addFiles(files);
        return true;
    }

    const QByteArray data = drop.fileURLData();
    if (!data.isEmpty()) {
        if (const QUrl file = existingFile(QUrl::fromEncoded(data, QUrl::StrictMode)); !file.isEmpty()) {
            shelf.addFile(file);
            return true;
        }
    }

    // A drag of files whose names could not be taken is still a drag of files: their addresses are no text.
    if (!text || !textMayBeKept)
        return false;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.size() > droppedTextLimit) {
        tell(QStringLiteral("a dropped text of %1 characters was refused: the clipboard history keeps dropped texts "
                            "of up to %2 characters.")
                 .arg(trimmed.size())
                 .arg(droppedTextLimit));
        return false;
    }
    keepText(trimmed, clipboard);
    return true;
}

} // namespace

void tellOnStandardError(const QString& message) {
    std::fprintf(stderr, "Stowly: %s\n", qPrintable(message));
    std::fflush(stderr);
}

bool handleDrop(const platform::DropData& drop, FileShelfManager& shelf, ClipboardManager& clipboard,
                const DropNotice& tell) {
    platform::checkMainThread("handleDrop");
    const QList<QByteArray> unnamed = existing(drop.filePathsNotUtf8());
    const bool taken = takeDrop(drop, shelf, clipboard, unnamed.isEmpty(), tell);
    if (!unnamed.isEmpty())
        tell(notPutOnShelfText(unnamed));
    return taken;
}
