/*
 * Picks the largest unit of AgeWords that the age, in whole seconds, fills at least once, and
 * formats its count in that unit's text.
 */
#include "base/AgeText.h"

#include <array>

namespace {
constexpr qint64 day = 86400;
// The length of each unit of AgeWords::units, in seconds.
constexpr std::array<qint64, 7> unitSeconds{1, 60, 3600, day, 7 * day, 30 * day, 365 * day};
constexpr qsizetype dayUnit = 3;
} // namespace

QString ageText(const QDateTime& then, const QDateTime& now, const AgeWords& words) {
    const qint64 seconds = then.msecsTo(now) / 1000;
    if (seconds < words.nowBelow || words.units.isEmpty())
        return words.now;
    qsizetype unit = 0;
    // Bounded by both lists: with three unit texts, an age of 172800 seconds stops at hours and
    // reads 48.
    while (unit + 1 < words.units.size() && unit + 1 < qsizetype(unitSeconds.size()) &&
           seconds >= unitSeconds[size_t(unit + 1)])
        ++unit;
    const qint64 count = seconds / unitSeconds[size_t(unit)];
    if (unit == dayUnit && count == 1 && !words.oneDay.isEmpty())
        return words.oneDay;
    return words.units[unit].arg(count);
}
