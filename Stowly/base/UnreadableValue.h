#pragma once

#include <QString>
#include <QVariant>

namespace platform {
class UserDefaults;
}

// Keeps a stored value that could not be read under `asideKey` before anything overwrites the original, so what
// the user made is never lost to a damaged record. A value already kept there is not kept twice; another one goes
// to `asideKey` + ".2", ".3"... An empty value holds nothing to lose and is not kept. Returns the key the value is
// kept under, empty when it was not kept.
QString keepUnreadableValue(platform::UserDefaults& defaults, const QString& asideKey, const QVariant& value);
