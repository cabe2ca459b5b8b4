/*
 * Converts kinds to and from their stored names. kRawValues is the only table either direction
 * searches, so a new kind needs a row there.
 */
#include "dictation/SmartVoiceResult.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<SmartVoiceKind, const char*>, 6> kRawValues{{
    {SmartVoiceKind::literal, "literal"},
    {SmartVoiceKind::list, "list"},
    {SmartVoiceKind::checklist, "checklist"},
    {SmartVoiceKind::email, "email"},
    {SmartVoiceKind::note, "note"},
    {SmartVoiceKind::task, "task"},
}};
} // namespace

QString smartVoiceKindRawValue(SmartVoiceKind kind) {
    for (const auto& [k, raw] : kRawValues)
        if (k == kind)
            return QString::fromLatin1(raw);
    // A kind without a row gives an empty string.
    return QString();
}

std::optional<SmartVoiceKind> smartVoiceKindFromRawValue(const QString& rawValue) {
    for (const auto& [k, raw] : kRawValues)
        if (rawValue == QLatin1String(raw))
            return k;
    // The comparison is exact and case-sensitive, so "List" gives none.
    return std::nullopt;
}
