#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The panel's tabs, in tab-bar order. The raw value is the tab's title.
namespace StowlyTab {
Q_NAMESPACE

enum Tab { clipboard, shelf, notes, dictation, screenshots };
Q_ENUM_NS(Tab)

QString rawValue(Tab tab);
// Exactly one of the five titles, case included; anything else is no tab.
std::optional<Tab> fromRawValue(const QString& raw);
QList<Tab> allCases();

} // namespace StowlyTab
