#pragma once

#include <QDateTime>
#include <QString>

// Note dates as the user's locale writes them, in local time.
namespace NoteDates {

// The abbreviated date (month name, day, year) and the short time (hours and minutes): "Jan 5, 2026, 14:05".
QString abbreviatedDateTime(const QDateTime& when);
// Hours and minutes only: "14:05" or "2:05 PM".
QString shortTime(const QDateTime& when);

} // namespace NoteDates
