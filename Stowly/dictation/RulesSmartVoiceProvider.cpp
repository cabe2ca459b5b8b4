#include "dictation/RulesSmartVoiceProvider.h"

#include "base/TextRules.h"
#include "dictation/TranscriptFormatter.h"

#include <QTextBoundaryFinder>

#include <utility>

namespace {

const QString kCleanCaptureMarks = QStringLiteral(".!?,:;-\"\u201C\u201D");
const QString kSentenceMarks = QStringLiteral(".!?");

// The capture at `index`; none beyond the list.
OptionalText group(const QList<OptionalText>& groups, qsizetype index) {
    return index >= 0 && index < groups.size() ? groups.at(index) : std::nullopt;
}

// The first match of a rule over the whole text, or none (also when the rule does not compile).
std::optional<QList<OptionalText>> firstMatch(const QString& pattern, const QString& text) {
    const QRegularExpression expression = makeRegularExpression(pattern);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return RulesSmartVoiceProvider::captureGroup(match);
}

QString removeLeading(const QString& text, const QString& pattern) {
    const QRegularExpression expression = makeRegularExpression(pattern);
    if (!expression.isValid())
        return text;
    QString result = text;
    result.replace(expression, QString());
    return result;
}

QString prefixed(const QString& politePrefix, const char* body) {
    return QStringLiteral("(?i)^\\s*") + politePrefix + QString::fromUtf8(body);
}

const QString& patternOf(const QString& pattern) {
    return pattern;
}
template <typename Entry> const QString& patternOf(const Entry& entry) {
    return entry.pattern;
}

// The one way through a rule's table: the first pattern that matches and whose match `make` turns into a result
// gives the rule's result; a match that `make` refuses (nothing left once cleaned) lets the next pattern try.
template <typename Table, typename Make>
std::optional<SmartVoiceResult> firstResult(const Table& table, const QString& text, Make make) {
    for (const auto& entry : table) {
        const auto groups = firstMatch(patternOf(entry), text);
        if (!groups)
            continue;
        if (std::optional<SmartVoiceResult> result = make(entry, *groups))
            return result;
    }
    return std::nullopt;
}

bool isAlphabetic(char32_t c) {
    const QRegularExpression alphabetic = makeRegularExpression(QStringLiteral("^\\p{Alphabetic}"));
    return alphabetic.match(QString::fromUcs4(&c, 1)).hasMatch();
}

} // namespace

OptionalText cleanCapture(const OptionalText& capture) {
    if (!capture)
        return std::nullopt;
    const QString cleaned = TextRules::trimmedOfMarks(capture->trimmed(), kCleanCaptureMarks).trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

QString RulesSmartVoiceProvider::defaultPolitePrefix() {
    return QStringLiteral("(?:please\\s+|(?:(?:can|could|would)\\s+you\\s+))?");
}

RulesSmartVoiceProvider::RulesSmartVoiceProvider(QString politePrefix) : m_politePrefix(std::move(politePrefix)) {}

std::optional<SmartVoiceResult> RulesSmartVoiceProvider::process(const QString& text) const {
    // A recogniser often hears "write" as "right" or "wright", and a pause after it as a dash.
    QString rewritten = text;
    for (const char* opening :
         {"(?i)^\\s*(?:right|wright)(?:\\s*[-\u2013\u2014]\\s*|\\s+)", "(?i)^\\s*write\\s*[-\u2013\u2014]\\s*"}) {
        const QRegularExpression expression = makeRegularExpression(QString::fromUtf8(opening));
        if (expression.isValid())
            rewritten.replace(expression, QStringLiteral("Write "));
    }
    for (const auto rule : {&matchListRule, &matchEmailRule, &matchNoteRule, &matchTaskRule}) {
        if (std::optional<SmartVoiceResult> result = rule(rewritten, m_politePrefix))
            return result;
    }
    return std::nullopt;
}

std::optional<SmartVoiceResult> RulesSmartVoiceProvider::matchListRule(const QString& text,
                                                                       const QString& politePrefix) {
    const char* tail = "\\s+(?:an?\\s+)?(?:(.+?)\\s+)?(checklist|list)\\s*(?:of|with|containing|that has|[:,\\-])?"
                       "\\s+(.+?)\\s*$";
    const QString patterns[] = {
        prefixed(politePrefix, "(?:make|create|start|write)(?:\\s+me)?") + QString::fromLatin1(tail),
        QStringLiteral("(?i)^\\s*(?:i['\u2019]m|i am)\\s+(?:making|creating|starting)") + QString::fromLatin1(tail),
        QStringLiteral("(?i)^\\s*(?:i\\s+(?:need|want))") + QString::fromLatin1(tail),
        QStringLiteral("(?i)^\\s*(?:turn|format)\\s+(?:this|that)\\s+into") + QString::fromLatin1(tail),
    };
    return firstResult(
        patterns, text, [&text](const QString&, const QList<OptionalText>& groups) -> std::optional<SmartVoiceResult> {
            const OptionalText items = group(groups, 3);
            if (!items)
                return std::nullopt;
            const QStringList split = splitListItems(*items);
            if (split.isEmpty())
                return std::nullopt;
            const OptionalText kindWord = group(groups, 2);
            const bool checklist = kindWord && kindWord->toLower() == QLatin1String("checklist");
            const SmartVoiceKind kind = checklist ? SmartVoiceKind::checklist : SmartVoiceKind::list;
            const QString marker = checklist ? QStringLiteral("- [ ]") : QStringLiteral("-");
            const QString body = listTitle(cleanCapture(group(groups, 1)), kind) + QStringLiteral("\n\n") +
                                 listLines(split, marker).join(QLatin1Char('\n'));
            return SmartVoiceResult{text, body, kind};
        });
}

std::optional<SmartVoiceResult> RulesSmartVoiceProvider::matchEmailRule(const QString& text,
                                                                        const QString& politePrefix) {
    struct Entry {
        QString pattern;
        int recipient; // -1: the entry has no recipient
        int connector;
        int body;
    };
    const Entry entries[] = {
        {prefixed(politePrefix, "(?:write|draft|compose)(?:\\s+me)?\\s+(?:an?\\s+)?(?:email|message)\\s+to\\s+(.+?)"
                                "\\s+(saying|that says|and say|about|asking)\\s+(.+?)\\s*$"),
         1, 2, 3},
        {prefixed(politePrefix, "(?:write|draft|compose)(?:\\s+me)?\\s+(?:an?\\s+)?(?:email|message)"
                                "\\s*(saying|that says|about|asking|[:,\\-])\\s+(.+?)\\s*$"),
         -1, 1, 2},
        {prefixed(politePrefix, "(?:write|draft|compose)\\s+(.+?)\\s+(?:an?\\s+)?(?:email|message)"
                                "\\s+(saying|that says|and say|about|asking)\\s+(.+?)\\s*$"),
         1, 2, 3},
        {QStringLiteral("(?i)^\\s*i\\s+(?:need|want)\\s+(?:an?\\s+)?(?:email|message)\\s+to\\s+(.+?)"
                        "\\s+(saying|that says|and say|about|asking)\\s+(.+?)\\s*$"),
         1, 2, 3},
    };
    return firstResult(
        entries, text,
        [&text](const Entry& entry, const QList<OptionalText>& groups) -> std::optional<SmartVoiceResult> {
            const OptionalText body = cleanCapture(group(groups, entry.body));
            if (!body)
                return std::nullopt;
            const OptionalText recipient =
                entry.recipient < 0 ? std::nullopt : cleanCapture(group(groups, entry.recipient));
            const OptionalText connector = cleanCapture(group(groups, entry.connector));
            const bool asking = connector && connector->toLower() == QLatin1String("asking");
            QString b = sentenceCase(removeLeading(*body, QStringLiteral("(?i)^that\\s+")), !asking);
            if (asking && !TextRules::hasCharacterSuffix(b, QStringLiteral("?")))
                b += QLatin1Char('?');
            const QString message =
                recipient ? QStringLiteral("Hi ") + formatRecipient(*recipient) + QStringLiteral(",\n\n") + b : b;
            return SmartVoiceResult{text, message, SmartVoiceKind::email};
        });
}

std::optional<SmartVoiceResult> RulesSmartVoiceProvider::matchNoteRule(const QString& text,
                                                                       const QString& politePrefix) {
    struct Entry {
        QString pattern;
        int title; // -1: the pattern takes no title
        int body;
    };
    const Entry entries[] = {
        {prefixed(
             politePrefix,
             "(?:take|make|create|write|add)(?:\\s+me)?\\s+(?:a\\s+)?note\\s+(?:called|titled)\\s+[\\\"\u201C](.+?)"
             "[\\\"\u201D]\\s+(?:is\\s+)?(?:that|saying|about|[:,\\-])\\s+(.+?)\\s*$"),
         1, 2},
        {prefixed(politePrefix, "(?:take|make|create|write|add)(?:\\s+me)?\\s+(?:a\\s+)?note"
                                "(?:\\s+(?:called|titled)\\s+(.+?))?\\s*(?:that|saying|about|[:,\\-])\\s+(.+?)\\s*$"),
         1, 2},
        {QStringLiteral("(?i)^\\s*note\\s+to\\s+self\\s*[:,\\-]\\s*(.+?)\\s*$"), -1, 1},
    };
    return firstResult(
        entries, text,
        [&text](const Entry& entry, const QList<OptionalText>& groups) -> std::optional<SmartVoiceResult> {
            const OptionalText body = cleanCapture(group(groups, entry.body));
            if (!body)
                return std::nullopt;
            const OptionalText title = entry.title < 0 ? std::nullopt : cleanCapture(group(groups, entry.title));
            const QString b = sentenceCase(removeLeading(*body, QStringLiteral("(?i)^that\\s+")), true);
            const QString note = title ? titleCase(*title) + QStringLiteral("\n\n") + b : b;
            return SmartVoiceResult{text, note, SmartVoiceKind::note};
        });
}

std::optional<SmartVoiceResult> RulesSmartVoiceProvider::matchTaskRule(const QString& text,
                                                                       const QString& politePrefix) {
    const QString patterns[] = {
        prefixed(politePrefix, "(?:add|create|make)(?:\\s+me)?\\s+(?:a\\s+)?(?:task|to-do|todo|reminder)"
                               "\\s*(?:to|that says|for|[:,\\-])\\s+(.+?)\\s*$"),
        prefixed(politePrefix, "remind\\s+me\\s+to\\s+(.+?)\\s*$"),
        QStringLiteral("(?i)^\\s*i\\s+(?:need|want)\\s+to\\s+remember\\s+to\\s+(.+?)\\s*$"),
    };
    return firstResult(
        patterns, text, [&text](const QString&, const QList<OptionalText>& groups) -> std::optional<SmartVoiceResult> {
            const OptionalText task = cleanCapture(group(groups, 1));
            if (!task)
                return std::nullopt;
            return SmartVoiceResult{text, QStringLiteral("- [ ] ") + TextRules::upperFirstCharacter(task->trimmed()),
                                    SmartVoiceKind::task};
        });
}

QList<OptionalText> RulesSmartVoiceProvider::captureGroup(const QRegularExpressionMatch& match) {
    QList<OptionalText> groups;
    const int count = match.regularExpression().captureCount() + 1;
    for (int i = 0; i < count; ++i) {
        if (match.capturedStart(i) < 0)
            groups.append(std::nullopt);
        else
            groups.append(match.captured(i));
    }
    return groups;
}

QStringList RulesSmartVoiceProvider::splitListItems(const QString& text) {
    const QString t = TextRules::trimmedOfMarks(text.trimmed(), kSentenceMarks);
    const bool punctuated =
        t.contains(QLatin1Char(',')) || t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('\n'));
    const QString separator =
        punctuated ? QStringLiteral("\\s*(?:[,;]|\\n+)\\s*") : QStringLiteral("(?i)\\s*(?:\\band\\b|\\bthen\\b)\\s*");
    const QRegularExpression expression = makeRegularExpression(separator);
    QStringList chunks;
    if (expression.isValid()) {
        QString joined = t;
        joined.replace(expression, QStringLiteral("\n"));
        chunks = joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else {
        chunks = {t};
    }
    QStringList items;
    for (const QString& chunk : std::as_const(chunks)) {
        // "and then 2. eggs": a spoken joiner or a dictated number does not belong to the item.
        const QString bare =
            removeLeading(chunk, QStringLiteral("(?i)^\\s*(?:(?:also|and|then)\\s+)?(?:\\d+[.)]\\s*)?"));
        const QString item = TextRules::trimmedOfMarks(bare.trimmed(), kSentenceMarks);
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

QStringList RulesSmartVoiceProvider::listLines(const QStringList& items, const QString& marker) {
    QStringList lines;
    for (const QString& item : items)
        lines.append(marker + QLatin1Char(' ') + TextRules::upperFirstCharacter(item.trimmed()));
    return lines;
}

QString RulesSmartVoiceProvider::listTitle(const OptionalText& title, SmartVoiceKind kind) {
    const QString fallback = kind == SmartVoiceKind::checklist ? QStringLiteral("Checklist") : QStringLiteral("List");
    if (!title)
        return fallback;
    const QString t = titleCase(*title);
    if (TextRules::hasCharacterSuffix(t.toLower(), fallback.toLower()))
        return t;
    return t + QLatin1Char(' ') + fallback;
}

QString RulesSmartVoiceProvider::titleCase(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text.trimmed()) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(capitalizeWord(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.append(capitalizeWord(word));
    return words.join(QLatin1Char(' '));
}

QString RulesSmartVoiceProvider::capitalizeWord(const QString& word) {
    // Letters are counted as a reader sees them: an accented letter is one, whether or not it is precomposed.
    QString letters;
    int letterCount = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    while (start < word.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = word.size();
        const QString character = word.mid(start, end - start);
        if (isAlphabetic(TextRules::firstScalar(character))) {
            letters += character;
            ++letterCount;
        }
        start = end;
    }
    if (letterCount >= 2 && TextRules::canonicallyEqual(letters, letters.toUpper()))
        return word;
    const qsizetype first = TextRules::firstCharacterLength(word);
    return word.left(first).toUpper() + word.mid(first).toLower();
}

QString RulesSmartVoiceProvider::sentenceCase(const QString& text, bool fullStopWanted) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    QString result = TextRules::upperFirstCharacter(t);
    const QChar lastStart = result.at(result.size() - TextRules::lastCharacterLength(result));
    if (fullStopWanted && !kSentenceMarks.contains(lastStart))
        result += QLatin1Char('.');
    return result;
}

QString RulesSmartVoiceProvider::formatRecipient(const QString& name) {
    if (name.contains(QLatin1Char('@')))
        return name;
    return TextRules::upperFirstCharacter(name.trimmed());
}
