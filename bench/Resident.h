#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

// The resident set as the kernel counts it, with whatever the allocator keeps cached from freed memory: what a user
// sees.
inline double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
