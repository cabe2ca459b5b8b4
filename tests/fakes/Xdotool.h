#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// Runs xdotool on the test's display and answers whether it succeeded; its standard output goes to `output` when
// one is given.
inline bool xdotool(const QStringList& args, QByteArray* output = nullptr) {
    QProcess p;
    if (!output)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return false;
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}
