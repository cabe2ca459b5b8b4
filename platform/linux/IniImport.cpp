#include "platform/linux/IniImport.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace platform::linux_ {

namespace {

// The old store wrote '/' in a key as "%2F", since QSettings takes '/' for a group separator.
QString storeKey(const QString& settingsKey) {
    QString key = settingsKey;
    return key.replace(QStringLiteral("%2F"), QStringLiteral("/"));
}

bool readWhole(const QString& path, IniContents& out) {
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    for (const QString& key : settings.allKeys())
        out.values.append({storeKey(key), settings.value(key)});
    return true;
}

bool isEntry(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(';') && !trimmed.startsWith('#') && !trimmed.startsWith('[');
}

} // namespace

IniContents readIniSettings(const QString& path) {
    // Read entry by entry, each in a file of its own under its section: QSettings reads a file with one stray quote
    // in it as empty, and says nothing of it.
    IniContents contents;
    QFile file(path);
    QTemporaryDir scratch;
    if (!file.open(QIODevice::ReadOnly) || !scratch.isValid()) {
        contents.unreadableEntries = 1;
        return contents;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    QByteArray section = "[General]";
    int n = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines.at(i).trimmed();
        if (trimmed.startsWith('[')) {
            section = trimmed;
            continue;
        }
        if (!isEntry(lines.at(i)))
            continue;
        QByteArray entry = lines.at(i);
        // A value may go on over several lines, each but the last ending in a backslash.
        while (entry.trimmed().endsWith('\\') && i + 1 < lines.size())
            entry += '\n' + lines.at(++i);
        const QString piece = scratch.filePath(QStringLiteral("entry-%1.ini").arg(++n));
        QFile out(piece);
        if (!out.open(QIODevice::WriteOnly) || out.write(section + '\n' + entry + '\n') < 0) {
            ++contents.unreadableEntries;
            continue;
        }
        out.close();
        IniContents one;
        if (!readWhole(piece, one) || one.values.isEmpty()) {
            ++contents.unreadableEntries;
            continue;
        }
        contents.values.append(one.values);
    }
    return contents;
}

} // namespace platform::linux_
