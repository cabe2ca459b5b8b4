#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the dictation is doing. An error carries the message shown with it (DictationManager::errorMessage).
namespace DictationStatus {
Q_NAMESPACE
QML_ELEMENT

enum Kind { idle, requestingMicrophone, recording, preparingModel, transcribing, understanding, copied, error };
Q_ENUM_NS(Kind)

} // namespace DictationStatus
