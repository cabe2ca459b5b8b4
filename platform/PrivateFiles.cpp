#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr mode_t privateFolderMode = S_IRWXU;

// Takes away what group and others may do; what the owner may do stays as it is (a folder made read-only on
// purpose stays so).
bool narrowToOwner(const QByteArray& path) {
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return false;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & (S_IRWXG | S_IRWXO)) == 0)
        return true;
    return ::chmod(path.constData(), mode & ~mode_t(S_IRWXG | S_IRWXO)) == 0;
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
    if (!narrowToOwner(QFile::encodeName(absolute))) {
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
    return narrowToOwner(native);
}

} // namespace platform
