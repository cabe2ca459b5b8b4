#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the dictation history.
struct DictationItem {
    QUuid id;
    QString text;
    // Seconds since 2001-01-01 00:00 UTC, kept as stored so that a history reads back exactly.
    double timestamp = 0;
    // Seconds recorded.
    double duration = 0;
    QString model;

    QDateTime date() const;
    bool operator==(const DictationItem&) const = default;

    // {"id", "text", "timestamp", "duration", "model"}.
    QJsonValue toJson() const;
    // None unless all five keys are there with their types and "id" is a UUID; other keys are ignored.
    static std::optional<DictationItem> fromJson(const QJsonValue& value);
};
