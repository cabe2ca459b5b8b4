#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace platform::linux_ {

// How a value is kept in the settings store: its kind names the type it reads back as, the column holds it in
// SQLite's own type.
struct StoredValue {
    QString kind;
    QVariant column;
};

StoredValue toStored(const QVariant& value);
// None when the row does not hold what its kind says.
std::optional<QVariant> fromStored(const QString& kind, const QVariant& column);

} // namespace platform::linux_
