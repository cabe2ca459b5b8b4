#pragma once

#include <QRegularExpression>
#include <QString>

#include <QList>

// Turns a raw transcript into the text the user receives: line ends and trimming always; with the smart flag also
// fillers, number words, spoken editing commands, spoken punctuation and symbols, and spacing. Pure functions,
// safe on any thread.

struct FormattedTranscript {
    QString raw;       // the input exactly as given
    QString formatted; // the text to deliver
    bool operator==(const FormattedTranscript&) const = default;
};

// A range of UTF-16 units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// Pattern options understood by makeRegularExpression.
enum PatternOption : unsigned {
    NoPatternOptions = 0,
    // The dot also matches line ends (by default it stops at them).
    DotMatchesLineSeparators = 8,
};

// Compiles a transcript rule. The rules are written in the dialect of ICU regular expressions; this translates
// the constructs whose meaning differs in PCRE2 (see TranscriptFormatter.cpp) so every rule matches what it was
// written to match. A pattern that cannot be compiled gives an invalid expression carrying the error.
QRegularExpression makeRegularExpression(const QString& pattern, unsigned options = NoPatternOptions);

// The same rewriting without compiling; exposed for the tests of the rule dialect.
QString translatePattern(const QString& pattern, unsigned options = NoPatternOptions);

// The (pattern, options) pairs compiled so far on the calling thread; the tests of the rule dialect check each of
// them.
QList<QPair<QString, unsigned>> patternsCompiledOnThisThread();

FormattedTranscript formatTranscript(const QString& text, bool smart);

QString convertNumberWords(const QString& text);
QString applySpokenCommands(const QString& text);
QString tidySpacing(const QString& text);

QList<TextRange> sentenceRanges(const QString& text);
// The stretches spoken commands are judged by, in order and covering the whole text: each ends with a sentence mark
// followed by white space or the end, with a run of line feeds, or at the end of the text (before one final line
// end), and keeps the white space it begins with. The same stretches as the rule
// ".+?(?:[.!?](?=\s|$)|\n+|$)" with the dot matching line ends finds, without the regular-expression engine's
// limit on how far a lazy match may run (a stretch of some 21,000 units without a mark exceeded it).
QList<TextRange> spokenSegments(const QString& text);
TextRange sentenceRange(qsizetype position, const QString& text);

struct SplitSentence {
    QString body;
    QString trailing;
    bool operator==(const SplitSentence&) const = default;
};
SplitSentence splitTrailingPunctuation(const QString& sentence);
QString wrapLastSentence(const QString& text, const QString& opening, const QString& closing);
QString removeLastSentence(const QString& text);
QString appendSpokenPunctuation(const QString& text, const QString& mark);
