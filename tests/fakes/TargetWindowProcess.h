#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>

// Starts this test program again with "--target PATH", where it shows a window in a process of its own, and answers
// the X window id that the copy prints as "ready <id>" (0 when it did not start).
inline quint64 startTargetWindow(QProcess& target, const QString& path) {
    target.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--target"), path});
    if (!target.waitForStarted())
        return 0;
    while (!target.canReadLine() && target.waitForReadyRead(10000)) {
    }
    const QByteArray line = target.readLine().trimmed();
    return line.startsWith("ready ") ? line.mid(6).toULongLong() : 0;
}
