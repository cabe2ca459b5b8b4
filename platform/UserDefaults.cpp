/*
 * Turns stored variants into bool, integer and byte readings, parsing text leniently. Also applies
 * batched changes one by one, and queues store reports until a reporter is set.
 */
#include "platform/UserDefaults.h"

#include <QRegularExpression>

#include <utility>

namespace platform {

namespace {

// Decided by the first character that is not a space, sign or zero: "+007" is true through the 7,
// "0n" false through the n, and "-00" false.
bool textAsBool(const QString& text) {
    for (QChar c : text) {
        if (c.isSpace() || c == u'+' || c == u'-' || c == u'0')
            continue;
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return false;
}

// "abc" has no leading integer and gives 0; digits too long for qint64 clamp to its max, or to its
// min when negative.
qint64 textAsInteger(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 n = match.captured(1).toLongLong(&ok);
    if (ok)
        return n;
    return match.captured(1).startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

} // namespace

bool UserDefaults::boolValue(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Strings and byte arrays are parsed as text rather than converted numerically.
    if (isText(v))
        return textAsBool(v.toString());
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0.0;
}

qint64 UserDefaults::integerValue(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isText(v))
        return textAsInteger(v.toString());
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || std::isnan(d))
        return 0;
    // Doubles at or beyond ±9.2e18 clamp to the qint64 limits rather than overflowing the cast.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

QByteArray UserDefaults::dataValue(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return {};
}

// Each change is applied in turn: a valid value through setValueSyncedLater, an invalid one
// through remove.
void UserDefaults::changeValuesSyncedLater(const QList<Change>& changes) {
    for (const auto& [key, value] : changes) {
        if (value.isValid())
            setValueSyncedLater(key, value);
        else
            remove(key);
    }
}

void UserDefaults::setReporter(std::function<void(const StoreReport&)> reporter) {
    m_reporter = std::move(reporter);
    if (!m_reporter)
        return;
    // The backlog is emptied before replay, so a report made while replaying reaches the reporter
    // directly.
    const QList<StoreReport> unheard = std::exchange(m_unheard, {});
    for (const StoreReport& r : unheard)
        m_reporter(r);
}

// Reports made before any reporter is set wait in m_unheard.
void UserDefaults::report(const StoreReport& r) {
    if (m_reporter)
        m_reporter(r);
    else
        m_unheard.append(r);
}

} // namespace platform
