/*
 * Maps each tab to its title and back; a lookup by title tries allCases in order.
 */
#include "base/StowlyTab.h"

namespace StowlyTab {

QString rawValue(Tab tab) {
    switch (tab) {
    case clipboard:
        return QStringLiteral("Clip");
    case shelf:
        return QStringLiteral("Shelf");
    case notes:
        return QStringLiteral("Note");
    case dictation:
        return QStringLiteral("Voice");
    case screenshots:
        return QStringLiteral("Shots");
    }
    // Reached only for an integer outside the enum, which gets an empty title.
    return {};
}

std::optional<Tab> fromRawValue(const QString& raw) {
    for (Tab t : allCases())
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

QList<Tab> allCases() {
    return {clipboard, shelf, notes, dictation, screenshots};
}

} // namespace StowlyTab
