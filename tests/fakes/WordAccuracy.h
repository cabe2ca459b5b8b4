#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// The words of a text in lower case; anything but letters separates words, so punctuation and capitals that a
// formatter adds do not count as mishearing.
inline QStringList wordsOf(const QString& text) {
    QString letters = text.toLower();
    for (QChar& c : letters) {
        if (!c.isLetter())
            c = QLatin1Char(' ');
    }
    return letters.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The share of the expected words that were heard, in order (longest common subsequence of words).
inline double wordAccuracy(const QString& expected, const QString& heard) {
    const QStringList a = wordsOf(expected);
    const QStringList b = wordsOf(heard);
    std::vector<std::vector<int>> lcs(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            lcs[size_t(i)][size_t(j)] = a[i - 1] == b[j - 1]
                                            ? lcs[size_t(i - 1)][size_t(j - 1)] + 1
                                            : std::max(lcs[size_t(i - 1)][size_t(j)], lcs[size_t(i)][size_t(j - 1)]);
        }
    }
    return a.isEmpty() ? 0.0 : double(lcs[size_t(a.size())][size_t(b.size())]) / double(a.size());
}
