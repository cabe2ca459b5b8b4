#pragma once

#include "dictation/SmartVoiceProviding.h"
#include "dictation/SmartVoiceResult.h"

#include <QList>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

#include <optional>

using OptionalText = std::optional<QString>;

// A capture trimmed of white space and of the marks a recogniser puts around words (. ! ? , : ; - " “ ”); none when
// it is missing or nothing is left.
OptionalText cleanCapture(const OptionalText& capture);

// Fixed English rules that turn a dictated request into a list, checklist, e-mail, note or task. Patterns are
// written in the ICU dialect and compiled through makeRegularExpression.
class RulesSmartVoiceProvider : public SmartVoiceProviding {
public:
    // Accepts an optional polite opening: please, or can / could / would you.
    static QString defaultPolitePrefix();

    explicit RulesSmartVoiceProvider(QString politePrefix = defaultPolitePrefix());

    const QString& politePrefix() const { return m_politePrefix; }

    std::optional<SmartVoiceResult> process(const QString& text) const override;

    static std::optional<SmartVoiceResult> matchListRule(const QString& text, const QString& politePrefix);
    static std::optional<SmartVoiceResult> matchEmailRule(const QString& text, const QString& politePrefix);
    static std::optional<SmartVoiceResult> matchNoteRule(const QString& text, const QString& politePrefix);
    static std::optional<SmartVoiceResult> matchTaskRule(const QString& text, const QString& politePrefix);

    // Every group of the match, 0 included; none where a group took no part.
    static QList<OptionalText> captureGroup(const QRegularExpressionMatch& match);

    static QStringList splitListItems(const QString& text);
    static QStringList listLines(const QStringList& items, const QString& marker);
    static QString listTitle(const OptionalText& title, SmartVoiceKind kind);
    static QString titleCase(const QString& text);
    static QString capitalizeWord(const QString& word);
    static QString sentenceCase(const QString& text, bool fullStopWanted);
    static QString formatRecipient(const QString& name);

private:
    QString m_politePrefix;
};
