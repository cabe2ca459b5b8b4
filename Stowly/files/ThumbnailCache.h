#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The desktop's shared thumbnail cache, $XDG_CACHE_HOME/thumbnails, which file managers and picture viewers read and
// write as well: one PNG per picture and size, named by the MD5 of the picture's file URI, in "normal" (at most
// 128 pixels a side) or "large" (at most 256). An entry carries the URI and the picture's modification time (and
// here its size) in text chunks, and is good only while they still match the file: a picture written again has
// another modification time, and its old entry is never taken for it. The time is compared to the precision the
// entry gives: whole seconds in most programs' entries, a fraction in some; this program's own entries also carry
// the nanoseconds (in "X-Stowly::MTime::Nanoseconds"), so that a picture written again within the same second, at
// the same size, is not taken for the one before.
//
// Entries are written the way every program sharing the cache expects: to a temporary file beside the entry, then
// renamed over it, so a reader never sees half an entry; files 0600 and the folders made here 0700, since a
// thumbnail shows what only the file's owner may read.
//
// Safe on any thread: it holds nothing but the folder's path.
class ThumbnailCache {
public:
    enum class Flavor { normal, large };
    static constexpr int side(Flavor flavor) { return flavor == Flavor::normal ? 128 : 256; }
    // The smallest flavor holding `pixels` a side; large for anything larger.
    static Flavor flavorFor(int pixels) { return pixels <= side(Flavor::normal) ? Flavor::normal : Flavor::large; }

    // What an entry is checked against: the picture's file as it was when its thumbnail was made.
    struct Stamp {
        // The modification time: seconds since 1970, and the nanoseconds within that second, as stat gives them.
        qint64 modified = 0;
        qint64 size = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    // The cache under $XDG_CACHE_HOME, else under ~/.cache.
    static ThumbnailCache forUser();
    explicit ThumbnailCache(QString root) : m_root(std::move(root)) {}
    // The "thumbnails" folder.
    const QString& root() const { return m_root; }

    // The file's stamp now; nothing when it is no regular file or cannot be read.
    static std::optional<Stamp> stampOf(const QString& path);
    // The canonical URI of a local file as the desktop writes it: "file://" and the absolute path, its bytes
    // (UTF-8) other than letters, digits and !$&'()*+,-./:=@_~ escaped as %XX.
    static QString uriOf(const QString& path);
    // Where the entry of the file at `path` lives, whether or not there is one.
    QString entryPath(const QString& path, Flavor flavor) const;
    // Whether `path` lies inside the cache: what is there is never thumbnailed.
    bool contains(const QString& path) const;

    // The entry of this flavor made of the file at `path` as `stamp` describes it: nothing when there is none, it
    // cannot be read, names another file, is stale, or is larger than its flavor. The picture's own size, when the
    // entry gives it, is in its texts "Thumb::Image::Width" and "Thumb::Image::Height".
    std::optional<QImage> read(const QString& path, Flavor flavor, const Stamp& stamp) const;
    // Whether read() finds an entry.
    bool holds(const QString& path, Flavor flavor, const Stamp& stamp) const;
    // Writes `thumbnail` (at most the flavor's side; a picture smaller than that at its own size) as the entry of
    // the file at `path` as `stamp` describes it, `fullSize` being the picture's own size. False when it could
    // not be written; then nothing of it is left behind.
    bool write(const QString& path, Flavor flavor, const Stamp& stamp, const QImage& thumbnail, QSize fullSize) const;
    // Why entries of this flavor cannot be written here (a file where a folder of the cache belongs, a folder that
    // cannot be written), as "cannot ...: reason"; nothing when they can. Tries by making the folder and a file in
    // it, which is taken away again.
    std::optional<QString> whyUnwritable(Flavor flavor) const;

private:
    QString m_root;
};
