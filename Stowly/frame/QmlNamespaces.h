#pragma once

#include "base/StowlyTab.h"
#include "dictation/DictationStatus.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Enumerations that the views name, declared in namespaces of the folders below and registered here with the
// module.
namespace StowlyTabForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(StowlyTab)
QML_NAMED_ELEMENT(StowlyTab)
} // namespace StowlyTabForeign

namespace DictationStatusForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(DictationStatus)
QML_NAMED_ELEMENT(DictationStatus)
} // namespace DictationStatusForeign
