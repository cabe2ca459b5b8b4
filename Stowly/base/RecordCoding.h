#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cmath>

#include <optional>

// Stored records spell UUIDs in upper case, canonical form, without braces.
inline QString uuidString(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A stored UUID string; none when it is not a canonical UUID.
inline std::optional<QUuid> uuidFromString(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// Stored dates are seconds since 2001-01-01 00:00 UTC, as a double.
inline const QDateTime& referenceDate() {
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

inline double referenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

inline QDateTime dateFromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(referenceDate().toMSecsSinceEpoch() + qint64(std::llround(seconds * 1000.0)),
                                          Qt::UTC);
}
