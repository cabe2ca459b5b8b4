#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr mode_t privateFolderMode = S_IRWXU;
constexpr mode_t privateFileMode = S_IRUSR | S_IWUSR;

bool setMode(const QByteArray& path, mode_t mode) {
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return false;
    if ((info.st_mode & 07777) == mode)
        return true;
    return ::chmod(path.constData(), mode) == 0;
}

} // namespace

bool makePrivateFolder(const QString& path, QString* error) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // From the top down, so that every folder made here is made 0700 from its first moment.
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), privateFolderMode) == 0 || errno == EEXIST)
            continue;
        if (error)
            *error = QStringLiteral("cannot make the folder %1: %2")
                         .arg(current, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!QFileInfo(absolute).isDir()) {
        if (error)
            *error = QStringLiteral("%1 is not a folder").arg(absolute);
        return false;
    }
    if (!setMode(QFile::encodeName(absolute), privateFolderMode)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1 private: %2")
                         .arg(absolute, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool makePrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT;
    return setMode(native, privateFileMode);
}

} // namespace platform
