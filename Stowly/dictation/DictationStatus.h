#pragma once

#include <QObject>

// What the dictation is doing. An error carries the message shown with it (DictationManager::errorMessage).
namespace DictationStatus {
Q_NAMESPACE

enum Kind { idle, requestingMicrophone, recording, preparingModel, transcribing, understanding, copied, error };
Q_ENUM_NS(Kind)

} // namespace DictationStatus
