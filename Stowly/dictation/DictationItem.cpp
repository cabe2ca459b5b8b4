/*
 * Converts a history entry to and from its JSON object. Reading checks every key's type, so a
 * malformed entry yields none rather than a half-filled item.
 */
#include "dictation/DictationItem.h"

#include "base/RecordCoding.h"

#include <QJsonObject>

QDateTime DictationItem::date() const {
    // The stored seconds are turned into a date by dateFromReferenceSeconds; the item keeps only
    // the number.
    return dateFromReferenceSeconds(timestamp);
}

QJsonValue DictationItem::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("id"), uuidString(id));
    object.insert(QLatin1String("text"), text);
    object.insert(QLatin1String("timestamp"), timestamp);
    object.insert(QLatin1String("duration"), duration);
    object.insert(QLatin1String("model"), model);
    return object;
}

std::optional<DictationItem> DictationItem::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue timestamp = object.value(QLatin1String("timestamp"));
    const QJsonValue duration = object.value(QLatin1String("duration"));
    const QJsonValue model = object.value(QLatin1String("model"));
    // isDouble holds for any JSON number, so a whole-number timestamp or duration such as 3 is
    // accepted.
    if (!id.isString() || !text.isString() || !timestamp.isDouble() || !duration.isDouble() || !model.isString())
        return std::nullopt;
    // A string that is not a UUID rejects the whole entry, just like a missing key.
    const auto uuid = uuidFromString(id.toString());
    if (!uuid)
        return std::nullopt;
    return DictationItem{*uuid, text.toString(), timestamp.toDouble(), duration.toDouble(), model.toString()};
}
