#include "platform/linux/WrittenSpeech.h"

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

bool continuesSentence(const QString& sentenceSoFar, double pause) {
    const QString words = sentenceSoFar.trimmed();
    if (words.isEmpty() || words.endsWith(QLatin1Char('?')) || words.endsWith(QLatin1Char('!')))
        return false;
    return pause < sentencePause;
}

void SentenceWriter::add(const QString& words, double pause) {
    const QString heard = words.simplified();
    if (heard.isEmpty())
        return;
    if (continuesSentence(m_open, pause)) {
        m_open += QLatin1Char(' ') + heard;
        return;
    }
    if (!m_open.isEmpty())
        m_done.append(writtenSentence(m_open));
    m_open = heard;
}

QStringList SentenceWriter::sentences() const {
    QStringList all = m_done;
    if (!m_open.isEmpty())
        all.append(writtenSentence(m_open));
    return all;
}

QString SentenceWriter::text(const QString& current, double pause) const {
    const QString spoken = current.simplified();
    QStringList all = m_done;
    if (spoken.isEmpty()) {
        if (!m_open.isEmpty())
            all.append(writtenSentence(m_open));
    } else if (continuesSentence(m_open, pause)) {
        all.append(writtenWords(m_open + QLatin1Char(' ') + spoken));
    } else {
        if (!m_open.isEmpty())
            all.append(writtenSentence(m_open));
        all.append(writtenWords(spoken));
    }
    return all.join(QLatin1Char(' '));
}

} // namespace platform::linux_
