#pragma once

#include <QString>

namespace platform::linux_ {

// The recogniser spells what it hears as lower-case words. People write sentences: each utterance the recogniser
// delivers becomes one, with a capital first letter, "I" written as a capital (also in "I'm", "I'll", ...) and a
// full stop at its end.
QString writtenSentence(const QString& words);
// The words of an utterance still being spoken: capitalised the same way, without the full stop.
QString writtenWords(const QString& words);

} // namespace platform::linux_
