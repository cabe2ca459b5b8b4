#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace platform::linux_ {

// What could be read of a settings file that an earlier Stowly wrote through QSettings ("Stowly.ini").
struct IniContents {
    // Keys as the store names them, values as QSettings reads them back (mostly text).
    QList<std::pair<QString, QVariant>> values;
    // Entries that could not be read; one costs that entry alone.
    int unreadableEntries = 0;
};

IniContents readIniSettings(const QString& path);

} // namespace platform::linux_
