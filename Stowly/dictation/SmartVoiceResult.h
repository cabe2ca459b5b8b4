#pragma once

#include <QString>

#include <optional>

// What a smart-voice pass made of a dictation. The raw values are the names stored and compared as text.
enum class SmartVoiceKind { literal, list, checklist, email, note, task };

QString smartVoiceKindRawValue(SmartVoiceKind kind);
std::optional<SmartVoiceKind> smartVoiceKindFromRawValue(const QString& rawValue);

struct SmartVoiceResult {
    QString rawText; // the transcript as dictated, before formatting
    QString text;    // the text to deliver
    SmartVoiceKind kind = SmartVoiceKind::literal;
    bool operator==(const SmartVoiceResult&) const = default;
};
