/*
 * Checks and writes the entries of the shared thumbnail cache. read() opens an entry, rejects it
 * from its PNG header alone when it is larger than its flavor, then decodes it and accepts it only
 * when its texts match the file's URI and stamp. write() builds the whole PNG in memory with
 * libpng, carrying those texts, then makes the cache folders owner-only, writes a temporary file
 * beside the entry and renames it over the entry. stampOf() gives the stamp both sides compare,
 * and whyUnwritable() tries a write the same way without leaving an entry.
 */
#include "files/ThumbnailCache.h"

#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* folderName(ThumbnailCache::Flavor flavor) {
    return flavor == ThumbnailCache::Flavor::normal ? "normal" : "large";
}

// Whole seconds only, the precision every reader of the cache compares; the nanoseconds go in
// their own key.
QByteArray mtimeText(const ThumbnailCache::Stamp& stamp) {
    return QByteArray::number(stamp.modified);
}

// The modification time's nanoseconds within its second, in this program's own entries.
constexpr char nanosecondsKey[] = "X-Stowly::MTime::Nanoseconds";

// Whether a modification time written as "seconds[.fraction]" is the stamp's, to the digits it gives.
bool sameTime(const QString& text, const ThumbnailCache::Stamp& stamp) {
    // With no point, indexOf gives -1 and left(-1) yields the whole text, so "12" is read as 12
    // seconds.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    bool whole = false;
    const qint64 seconds = text.left(point).toLongLong(&whole);
    // An empty or missing MTime text does not parse, so an entry without one is never taken.
    if (!whole || seconds != stamp.modified)
        return false;
    if (point < 0)
        return true;
    const QString fraction = text.mid(point + 1);
    // Nine digits are the most a nanosecond stamp can give; an empty fraction, as in "12.", is
    // refused.
    if (fraction.isEmpty() || fraction.size() > 9)
        return false;
    qint64 digits = 0;
    for (const QChar c : fraction) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        digits = digits * 10 + (c.unicode() - '0');
    }
    // The stamp is cut to the fraction's digits. For "12.5" against 512345678 ns: digits 5, scale
    // 10^8, and 512345678 / 10^8 = 5, so it matches.
    qint64 scale = 1;
    for (qsizetype i = fraction.size(); i < 9; ++i)
        scale *= 10;
    return digits == stamp.nanoseconds / scale;
}

// Whether the texts of an entry say it was made of this file as it is described.
bool textsMatch(const QImage& entry, const QString& uri, const ThumbnailCache::Stamp& stamp) {
    if (entry.text(QStringLiteral("Thumb::URI")) != uri || !sameTime(entry.text(QStringLiteral("Thumb::MTime")), stamp))
        return false;
    // Optional; when they are there they must agree.
    const QString size = entry.text(QStringLiteral("Thumb::Size"));
    if (!size.isEmpty() && size.toLongLong() != stamp.size)
        return false;
    const QString nanoseconds = entry.text(QLatin1String(nanosecondsKey));
    if (!nanoseconds.isEmpty()) {
        bool number = false;
        // The number flag is checked too: a text that is no number parses to 0 and would otherwise
        // match a stamp of 0 nanoseconds.
        if (nanoseconds.toLongLong(&number) != stamp.nanoseconds || !number)
            return false;
    }
    return true;
}

// Makes `path` and the folders above it that are missing, each readable by its owner alone; `why` says what
// failed.
bool makePrivateFolder(const QString& path, QString* why = nullptr) {
    // The recursion stops at the first folder that exists; at "/" the parent equals the path, so
    // it cannot loop.
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makePrivateFolder(parent, why))
        return false;
    // A folder made by someone else between the check and mkdir still counts as success.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir())
        return true;
    if (why) {
        *why = errno == EEXIST ? QStringLiteral("%1 is there but is no folder").arg(path)
                               : QStringLiteral("cannot make the folder %1: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return false;
}

// ---- PNG writing ----

struct PngOut {
    QByteArray bytes;
};

// Appends each chunk of encoded bytes to the buffer, so no file is touched until the PNG is whole.
void pngWrite(png_structp png, png_bytep data, size_t length) {
    static_cast<PngOut*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void pngFlush(png_structp) {}

// libpng's error handler must not return, so it jumps back to the setjmp in encodePng.
void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings are ignored; the encoding goes on.
void pngWarning(png_structp, png_const_charp) {}

struct PngText {
    QByteArray key;
    QByteArray value;
};

// Only `out` changes after the jump point; libpng's structures are made and freed by the caller.
bool encodePng(png_structp png, png_infop info, const QImage* rgba, std::vector<PngText>* texts, PngOut* out) {
    // Nonzero only when pngError jumps back here. The caller then frees the structures either way.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, pngWrite, pngFlush);
    // 8 bits a channel with full alpha, not interlaced, as the cache's readers expect.
    png_set_IHDR(png, info, png_uint_32(rgba->width()), png_uint_32(rgba->height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The chunks point into the QByteArrays of `texts`, which must outlive png_write_info;
    // pngWithTexts owns them for the whole call.
    std::vector<png_text> chunks(texts->size());
    for (size_t i = 0; i < texts->size(); ++i) {
        chunks[i] = png_text{};
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = (*texts)[i].key.data();
        chunks[i].text = (*texts)[i].value.data();
        chunks[i].text_length = size_t((*texts)[i].value.size());
    }
    png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    // Format_RGBA8888 stores its bytes R, G, B, A on every platform, the order
    // PNG_COLOR_TYPE_RGB_ALPHA expects, so scanlines go out unchanged.
    for (int y = 0; y < rgba->height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rgba->constScanLine(y)));
    png_write_end(png, info);
    return true;
}

QByteArray pngWithTexts(const QImage& image, std::vector<PngText> texts) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // The buffer lives outside encodePng's frame, which a longjmp may abandon midway.
    auto out = std::make_unique<PngOut>();
    const bool encoded = encodePng(png, info, &rgba, &texts, out.get());
    // Freed on success and on failure alike; a failed encoding yields an empty array, which
    // write() treats as failure.
    png_destroy_write_struct(&png, &info);
    return encoded ? out->bytes : QByteArray();
}

} // namespace

ThumbnailCache ThumbnailCache::forUser() {
    // A relative XDG_CACHE_HOME is ignored, as the XDG base-directory rules say.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return ThumbnailCache(QDir::cleanPath(base) + QStringLiteral("/thumbnails"));
}

std::optional<ThumbnailCache::Stamp> ThumbnailCache::stampOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Readable as well as regular: a file the user cannot read yields no stamp and so no
    // thumbnail.
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(name.constData(), R_OK) != 0)
        return std::nullopt;
    return Stamp{qint64(info.st_mtim.tv_sec), qint64(info.st_size), qint64(info.st_mtim.tv_nsec)};
}

QString ThumbnailCache::uriOf(const QString& path) {
    static const QByteArray plain("!$&'()*+,-./:=@_~");
    // Made absolute and cleaned first, so "x/../y.png" and "y.png" give one URI and therefore one
    // entry.
    const QByteArray bytes = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QByteArray uri("file://");
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || plain.contains(c)) {
            uri.append(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            uri.append('%').append(hex[u >> 4]).append(hex[u & 0xf]);
        }
    }
    return QString::fromLatin1(uri);
}

QString ThumbnailCache::entryPath(const QString& path, Flavor flavor) const {
    // The entry's name is the 32 hex digits of the URI's MD5.
    const QByteArray hash = QCryptographicHash::hash(uriOf(path).toLatin1(), QCryptographicHash::Md5).toHex();
    return m_root + QLatin1Char('/') + QLatin1String(folderName(flavor)) + QLatin1Char('/') +
           QString::fromLatin1(hash) + QStringLiteral(".png");
}

bool ThumbnailCache::contains(const QString& path) const {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The slash is appended so that a folder whose name merely starts like the root is not counted
    // as inside it.
    return absolute.startsWith(m_root + QLatin1Char('/'));
}

std::optional<QImage> ThumbnailCache::read(const QString& path, Flavor flavor, const Stamp& stamp) const {
    platform::RegularFile file = platform::RegularFile::open(entryPath(path, flavor));
    const std::unique_ptr<QIODevice> device = file.takeDevice();
    if (!device)
        return std::nullopt;
    QImageReader reader(device.get(), "png");
    // Only the header is read here, so an oversized entry is rejected before it is decoded.
    const QSize size = reader.size();
    const int limit = side(flavor);
    if (!size.isValid() || size.isEmpty() || size.width() > limit || size.height() > limit)
        return std::nullopt;
    // The texts are taken from the read picture: the reader's own text lookup splits keys at their first colon,
    // and the cache's keys hold two.
    QImage image;
    // A decoded size that differs from the header's is taken as a broken entry.
    if (!reader.read(&image) || image.size() != size)
        return std::nullopt;
    if (!textsMatch(image, uriOf(path), stamp))
        return std::nullopt;
    return image;
}

bool ThumbnailCache::holds(const QString& path, Flavor flavor, const Stamp& stamp) const {
    return read(path, flavor, stamp).has_value();
}

bool ThumbnailCache::write(const QString& path, Flavor flavor, const Stamp& stamp, const QImage& thumbnail,
                           QSize fullSize) const {
    const int limit = side(flavor);
    // A file inside the cache is never given an entry, so the cache's own PNGs are not
    // thumbnailed.
    if (thumbnail.isNull() || thumbnail.width() > limit || thumbnail.height() > limit || contains(path))
        return false;
    std::vector<PngText> texts = {{"Thumb::URI", uriOf(path).toLatin1()},
                                  {"Thumb::MTime", mtimeText(stamp)},
                                  {"Thumb::Size", QByteArray::number(stamp.size)},
                                  {nanosecondsKey, QByteArray::number(stamp.nanoseconds)},
                                  {"Thumb::Image::Width", QByteArray::number(fullSize.width())},
                                  {"Thumb::Image::Height", QByteArray::number(fullSize.height())},
                                  {"Software", "Stowly"}};
    const QByteArray png = pngWithTexts(thumbnail, std::move(texts));
    if (png.isEmpty())
        return false;
    const QString target = entryPath(path, flavor);
    const QString folder = QFileInfo(target).path();
    if (!makePrivateFolder(folder))
        return false;
    // The temporary file sits in the entry's own folder, so the rename stays within one filesystem
    // and is a single step.
    QTemporaryFile temporary(target + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return false;
    // 0600 from the start, before any bytes are written.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On any failure from here on, the QTemporaryFile destructor removes the partial file.
    if (temporary.write(png) != png.size() || !temporary.flush())
        return false;
    // Renamed over the entry in one step: a reader sees the old entry or the new one, never a part.
    if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // After the rename the old name is gone; auto-removal is turned off so the destructor does not
    // act on that name.
    temporary.setAutoRemove(false);
    return true;
}

std::optional<QString> ThumbnailCache::whyUnwritable(Flavor flavor) const {
    const QString folder = m_root + QLatin1Char('/') + QLatin1String(folderName(flavor));
    QString why;
    if (!makePrivateFolder(folder, &why))
        return why;
    // Made and taken away as an entry's temporary file is.
    QTemporaryFile probe(folder + QStringLiteral("/.stowly-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("cannot write in the folder %1: %2").arg(folder, probe.errorString());
    return std::nullopt;
}
