#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/stat.h>

// What the process holds of inotify, read from /proc: to show that watches come and go without leaking.

inline QStringList openDescriptorNames() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

inline bool isInotifyDescriptor(const QString& fd) {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd).endsWith(QLatin1String("anon_inode:inotify"));
}

inline int inotifyDescriptors() {
    int descriptors = 0;
    for (const QString& fd : openDescriptorNames())
        descriptors += isInotifyDescriptor(fd) ? 1 : 0;
    return descriptors;
}

// The lines of every kernel watch held by the process's inotify descriptors, as /proc shows them ("inotify wd:1
// ino:... mask:...").
inline QList<QByteArray> inotifyWatchLines() {
    QList<QByteArray> lines;
    for (const QString& fd : openDescriptorNames()) {
        if (!isInotifyDescriptor(fd))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("inotify wd:"))
                lines.append(line);
        }
    }
    return lines;
}

// The kernel watches held by every inotify descriptor of the process.
inline int inotifyWatches() {
    return int(inotifyWatchLines().size());
}

// What the process's kernel watches on the folder at `path` ask for, together (0 when none watches it).
inline quint32 inotifyMaskOn(const QString& path) {
    struct stat folder;
    if (::stat(QFile::encodeName(path).constData(), &folder) != 0)
        return 0;
    const QByteArray inode = "ino:" + QByteArray::number(qulonglong(folder.st_ino), 16) + ' ';
    quint32 mask = 0;
    for (const QByteArray& line : inotifyWatchLines()) {
        const qsizetype at = line.indexOf(" mask:");
        if (line.contains(inode) && at > 0)
            mask |= line.mid(at + 6, line.indexOf(' ', at + 6) - at - 6).toUInt(nullptr, 16);
    }
    return mask;
}
