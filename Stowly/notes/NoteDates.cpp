#include "notes/NoteDates.h"

#include <QLocale>
#include <QRegularExpression>

namespace NoteDates {

namespace {

QString shortTimeFormat(const QLocale& locale) {
    static const QRegularExpression seconds(QStringLiteral("[:.]?ss"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.replace(seconds, QString());
    return format;
}

} // namespace

// Qt has no medium date format, so it is made from the long one without the weekday and with the short month name.
// Only blanks and commas around the weekday go with it: a full stop may end the day ("d., dddd") and a quote may
// open a literal ("dddd 'den' d.").
QString abbreviatedDateTime(const QDateTime& when) {
    static const QRegularExpression weekday(
        QStringLiteral("[\\s,\\x{060C}\\x{1363}\\x{FF0C}\\x{3001}]*dddd[\\s,\\x{060C}\\x{1363}\\x{FF0C}\\x{3001}]*"));
    const QLocale locale;
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.replace(weekday, QString());
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), dateFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), shortTimeFormat(locale));
}

QString shortTime(const QDateTime& when) {
    const QLocale locale;
    return locale.toString(when.toLocalTime().time(), shortTimeFormat(locale));
}

} // namespace NoteDates
