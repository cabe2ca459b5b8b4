/*
 * Turns a settings value into a kind name and an SQLite column value, and back. toStored keeps
 * plain scalars, text and bytes in their own column types and serialises anything else with
 * QDataStream. fromStored accepts a row only when its column's type fits its kind, so a mistyped
 * or damaged row comes back as none rather than as a wrong value.
 */
#include "platform/linux/SqliteValues.h"

#include <QDataStream>
#include <QIODevice>

#include <limits>

namespace platform::linux_ {

StoredValue toStored(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans are kept as integer 0 or 1; fromStored reads any non-zero integer as true.
        return {QStringLiteral("bool"), qint64(value.toBool() ? 1 : 0)};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return {QStringLiteral("int"), value.toLongLong()};
    case QMetaType::ULongLong:
        // Only values up to the largest qint64 fit an integer column; 2^63, for example, breaks
        // out here and is kept as a serialised variant.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return {QStringLiteral("int"), value.toLongLong()};
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        return {QStringLiteral("real"), value.toDouble()};
    case QMetaType::QString:
        return {QStringLiteral("text"), value.toString()};
    case QMetaType::QByteArray:
        return {QStringLiteral("data"), value.toByteArray()};
    default:
        break;
    }
    // Anything else (lists of text, values the old settings file held) in Qt's own serialisation.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the bytes in one format whichever Qt reads them; fromStored
    // sets the same one.
    out.setVersion(QDataStream::Qt_6_4);
    out << value;
    return {QStringLiteral("variant"), bytes};
}

std::optional<QVariant> fromStored(const QString& kind, const QVariant& column) {
    const int type = column.typeId();
    const bool null = column.isNull();
    if (kind == u"bool" && type == QMetaType::LongLong && !null)
        return QVariant(column.toLongLong() != 0);
    if (kind == u"int" && type == QMetaType::LongLong && !null)
        return QVariant(column.toLongLong());
    // A real row whose column holds an integer is accepted too and read as a double.
    if (kind == u"real" && (type == QMetaType::Double || type == QMetaType::LongLong) && !null)
        return QVariant(column.toDouble());
    // An empty text or data value comes back from SQLite as NULL.
    if (kind == u"text" && (type == QMetaType::QString || null))
        return QVariant(null ? QStringLiteral("") : column.toString());
    if (kind == u"data" && (type == QMetaType::QByteArray || null))
        return QVariant(null ? QByteArray("") : column.toByteArray());
    if (kind == u"variant" && type == QMetaType::QByteArray) {
        QDataStream in(column.toByteArray());
        in.setVersion(QDataStream::Qt_6_4);
        QVariant value;
        in >> value;
        // Trailing bytes or a failed read make the row unreadable rather than giving a partial
        // value.
        if (in.status() == QDataStream::Ok && in.atEnd())
            return value;
    }
    return std::nullopt;
}

} // namespace platform::linux_
