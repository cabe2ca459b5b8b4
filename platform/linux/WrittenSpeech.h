#pragma once

#include <QString>
#include <QStringList>

namespace platform::linux_ {

// The recogniser spells what it hears as lower-case words. People write sentences: a capital first letter, "I"
// written as a capital (also in "I'm", "I'll", ...) and a full stop at the end.
QString writtenSentence(const QString& words);
// The words of a sentence still being spoken: capitalised the same way, without the full stop.
QString writtenWords(const QString& words);

// A pause at least this long (seconds from the last word of one utterance to the first of the next) ends a
// sentence; a shorter one is a comma, a breath, a hesitation or the gap between the groups of a number read out.
// Where the model cut real recordings inside a sentence the speakers had paused 0.51-1.39 s; speakers who ended a
// sentence and gave the word to someone else paused 1.8 s and more. (A sentence ended with a pause as short as a
// comma's, 0.5 s, cannot be told from one, and goes on.)
inline constexpr double sentencePause = 1.5;

// Whether an utterance heard `pause` seconds after the words of the sentence so far goes on with that sentence:
// there is one, it is not ended by a question or exclamation mark, and the pause is shorter than a sentence's.
bool continuesSentence(const QString& sentenceSoFar, double pause);

// Writes one stream's utterances as the speaker's sentences, as they come: an utterance that continues the
// sentence is appended in lower case after a space, any other begins a new one.
class SentenceWriter {
public:
    // An utterance ended with these lower-case words, `pause` seconds after the last one with words.
    void add(const QString& words, double pause);
    // Every sentence, each ended: the stream is over, and so is its last sentence.
    QStringList sentences() const;
    // The text so far, each sentence ended, followed by `current`, the words of the utterance being spoken (heard
    // `pause` seconds after the last), which leave their sentence open.
    QString text(const QString& current = {}, double pause = 0) const;

private:
    // Sentences that no later utterance can change, written.
    QStringList m_done;
    // The words of the last sentence, as the recogniser spelled them.
    QString m_open;
};

} // namespace platform::linux_
