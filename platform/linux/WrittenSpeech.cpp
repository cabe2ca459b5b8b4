#include "platform/linux/WrittenSpeech.h"

#include <QStringList>

namespace platform::linux_ {

QString writtenWords(const QString& words) {
    QStringList list = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : list) {
        if (word == QLatin1String("i") || word.startsWith(QLatin1String("i'")))
            word[0] = QLatin1Char('I');
    }
    QString text = list.join(QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString writtenSentence(const QString& words) {
    QString text = writtenWords(words);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('?')) &&
        !text.endsWith(QLatin1Char('!')))
        text.append(QLatin1Char('.'));
    return text;
}

} // namespace platform::linux_
