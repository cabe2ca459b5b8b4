#pragma once

#include <QDir>
#include <QFile>
#include <QString>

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

// The kernel watches held by every inotify descriptor of the process.
inline int inotifyWatches() {
    int watches = 0;
    for (const QString& fd : openDescriptorNames()) {
        if (!isInotifyDescriptor(fd))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            watches += line.startsWith("inotify wd:") ? 1 : 0;
    }
    return watches;
}
