#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// How long ago a moment was, in words: the one rule behind the ages the lists show ("5s", "3m ago", "2 days ago").
// The age is counted in whole seconds, the fraction dropped, and told in the largest unit that fits it whole;
// a moment ahead of now (a clock set back) reads as now. Each list chooses its own words.
struct AgeWords {
    // Ages below this many seconds read as `now`.
    qint64 nowBelow = 1;
    QString now;
    // One text a unit, "%1" standing for the count, in this order: seconds, minutes, hours, days, weeks, months
    // (30 days), years (365 days). The list may stop early: its last unit then counts every longer age.
    QStringList units;
    // What an age of one day reads as, where it has words of its own ("yesterday").
    QString oneDay;
};

QString ageText(const QDateTime& then, const QDateTime& now, const AgeWords& words);
