#include "notes/NoteDocument.h"

#include "base/RecordCoding.h"
#include "base/TextRules.h"

#include <QJsonObject>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// The bracket forms come before "- " so that "- [ ] milk" loses the whole box, not only the dash.
const QString listMarkers[] = {
    QStringLiteral("- [ ] "),  QStringLiteral("- [x] "),  QStringLiteral("- [X] "), QStringLiteral("\u2022 "),
    QStringLiteral("\u2610 "), QStringLiteral("\u2611 "), QStringLiteral("- "),
};

// The title and the preview look at the start of a body only, however long its lines: a key in a note whose text
// is one line of megabytes must not walk, copy or split the whole line. They walk the body as lines [start, end)
// and keep of each line only what its stripped text (stripListMarker) is: [from, to).
struct Body {
    QStringView text;

    bool endsLine(qsizetype i) const { return i >= text.size() || TextRules::isNewline(text.at(i)); }
    qsizetype skipWhitespace(qsizetype i) const {
        while (!endsLine(i) && TextRules::isWhitespace(text.at(i)))
            ++i;
        return i;
    }
    qsizetype lineEnd(qsizetype i) const {
        while (!endsLine(i))
            ++i;
        return i;
    }
    // Where the stripped text of the non-blank line whose first non-blank unit is at `first` begins: after a list
    // marker only when something other than blanks follows it on the line, as trimming the line first would have it.
    qsizetype strippedStart(qsizetype first) const {
        const QStringView rest = text.mid(first);
        for (const QString& marker : listMarkers) {
            if (!rest.startsWith(marker))
                continue;
            const qsizetype after = skipWhitespace(first + marker.size());
            if (!endsLine(after))
                return after;
        }
        return first;
    }
    // The end of a stripped text that begins at `from` on a line ending at `end`: its last non-blank unit.
    qsizetype strippedEnd(qsizetype from, qsizetype end) const {
        while (end > from && TextRules::isWhitespace(text.at(end - 1)))
            --end;
        return end;
    }
};

// The first `count` characters of `text`, read `window` units at a time: a boundary inside what was read is a boundary
// of the whole, so the whole text is never looked at when its start holds enough characters. `complete` says whether
// `text` is all of it (a longer text only extends it).
template <typename Read> QString firstCharacters(int count, Read read) {
    for (qsizetype window = 256;; window *= 4) {
        bool complete = false;
        const QString part = read(window, complete);
        if (complete)
            return TextRules::prefixCharacters(part, count);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
        qsizetype end = 0;
        int n = 0;
        while (n < count && (end = finder.toNextBoundary()) >= 0 && end < part.size())
            ++n;
        if (n == count)
            return part.left(end);
    }
}

} // namespace

QString stripListMarker(const QString& line) {
    const QString trimmed = TextRules::trimmedWhitespace(line);
    for (const QString& marker : listMarkers) {
        if (trimmed.startsWith(marker))
            return TextRules::trimmedWhitespace(trimmed.mid(marker.size()));
    }
    return trimmed;
}

namespace {

// The first unit of the first non-blank line at or after `from` (a line start), or -1 when there is none.
qsizetype firstNonBlank(const Body& body, qsizetype from) {
    for (qsizetype i = from; i <= body.text.size();) {
        const qsizetype first = body.skipWhitespace(i);
        if (!body.endsLine(first))
            return first;
        i = first + 1;
    }
    return -1;
}

} // namespace

QString NoteDocument::title() const {
    const Body text{body};
    const qsizetype first = firstNonBlank(text, 0);
    if (first < 0)
        return QStringLiteral("New Note");
    const qsizetype from = text.strippedStart(first);
    // The stripped line is read only as far as its first characters reach, unless blanks alone follow them.
    return firstCharacters(titleLength, [&](qsizetype window, bool& complete) {
        qsizetype end = from;
        while (end - from < window && !text.endsLine(end))
            ++end;
        if (text.endsLine(end) || text.endsLine(text.skipWhitespace(end))) {
            complete = true;
            return text.text.mid(from, text.strippedEnd(from, end) - from).toString();
        }
        return text.text.mid(from, end - from).toString();
    });
}

QString NoteDocument::preview() const {
    if (body.isEmpty())
        return QStringLiteral("Start typing\u2026");
    const Body text{body};
    const qsizetype first = firstNonBlank(text, 0);
    const qsizetype afterTitle = first < 0 ? -1 : text.lineEnd(first) + 1;
    const qsizetype second = afterTitle < 0 ? -1 : firstNonBlank(text, afterTitle);
    if (second < 0)
        return QStringLiteral("No additional text");
    // The stripped lines after the title's, joined with one space, as far as the window reaches.
    return firstCharacters(previewLength, [&](qsizetype window, bool& complete) {
        QString joined;
        for (qsizetype line = second; line >= 0;) {
            const qsizetype from = text.strippedStart(line);
            const qsizetype end = text.lineEnd(from);
            const qsizetype to = text.strippedEnd(from, end);
            if (!joined.isEmpty())
                joined += u' ';
            const qsizetype room = window - joined.size();
            if (room <= 0)
                return joined;
            if (to - from > room) {
                joined += text.text.mid(from, room);
                return joined;
            }
            joined += text.text.mid(from, to - from);
            line = firstNonBlank(text, end + 1);
        }
        complete = true;
        return joined;
    });
}

bool NoteDocument::hasTranscriptVersions() const {
    if (!rawTranscript || !polishedTranscript)
        return false;
    return !TextRules::canonicallyEqual(rawTranscript->trimmed(), polishedTranscript->trimmed());
}

QDateTime NoteDocument::createdDate() const {
    return dateFromReferenceSeconds(createdAt);
}

QDateTime NoteDocument::modifiedDate() const {
    return dateFromReferenceSeconds(modifiedAt);
}

namespace {

bool equalOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || TextRules::canonicallyEqual(*a, *b);
}

// The three optional keys may be missing; an explicit null reads as missing too.
bool isAbsent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

std::optional<double> finiteNumber(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

} // namespace

bool operator==(const NoteDocument& a, const NoteDocument& b) {
    return a.id == b.id && TextRules::canonicallyEqual(a.body, b.body) &&
           equalOptionalText(a.rawTranscript, b.rawTranscript) &&
           equalOptionalText(a.polishedTranscript, b.polishedTranscript) &&
           a.isShowingRawTranscript == b.isShowingRawTranscript && a.createdAt == b.createdAt &&
           a.modifiedAt == b.modifiedAt;
}

namespace NoteJson {

void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8.at(i));
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
    out.append('"');
}

void appendNumber(QByteArray& out, double value) {
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

std::optional<QUuid> uuid(const QJsonValue& value) {
    // Only the plain 36-character form: braces or other spellings are not a stored UUID.
    if (!value.isString() || value.toString().size() != 36)
        return std::nullopt;
    return uuidFromString(value.toString());
}

} // namespace NoteJson

QByteArray NoteDocument::toJson() const {
    QByteArray out;
    out.reserve(body.size() + 160);
    out.append("{\"id\":\"");
    out.append(uuidString(id).toLatin1());
    out.append("\",\"body\":");
    NoteJson::appendString(out, body);
    if (rawTranscript) {
        out.append(",\"rawTranscript\":");
        NoteJson::appendString(out, *rawTranscript);
    }
    if (polishedTranscript) {
        out.append(",\"polishedTranscript\":");
        NoteJson::appendString(out, *polishedTranscript);
    }
    if (isShowingRawTranscript)
        out.append(*isShowingRawTranscript ? ",\"isShowingRawTranscript\":true" : ",\"isShowingRawTranscript\":false");
    out.append(",\"createdAt\":");
    NoteJson::appendNumber(out, createdAt);
    out.append(",\"modifiedAt\":");
    NoteJson::appendNumber(out, modifiedAt);
    out.append('}');
    return out;
}

std::optional<NoteDocument> NoteDocument::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    NoteDocument note;

    const auto id = NoteJson::uuid(object.value(QLatin1String("id")));
    const QJsonValue body = object.value(QLatin1String("body"));
    const auto createdAt = finiteNumber(object.value(QLatin1String("createdAt")));
    const auto modifiedAt = finiteNumber(object.value(QLatin1String("modifiedAt")));
    if (!id || !body.isString() || !createdAt || !modifiedAt)
        return std::nullopt;
    note.id = *id;
    note.body = body.toString();
    note.createdAt = *createdAt;
    note.modifiedAt = *modifiedAt;

    for (auto [key, field] :
         {std::pair{"rawTranscript", &note.rawTranscript}, std::pair{"polishedTranscript", &note.polishedTranscript}}) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (isAbsent(v))
            continue;
        if (!v.isString())
            return std::nullopt;
        *field = v.toString();
    }
    const QJsonValue flag = object.value(QLatin1String("isShowingRawTranscript"));
    if (!isAbsent(flag)) {
        if (!flag.isBool())
            return std::nullopt;
        note.isShowingRawTranscript = flag.toBool();
    }
    return note;
}

QString recordingHeadingLine(const QString& body) {
    for (const QString& line : TextRules::splitLines(body)) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QStringLiteral("Recording");
}

QString joinedWithBlankLine(const QString& heading, const QString& text) {
    QStringList parts;
    if (!heading.isEmpty())
        parts.append(heading);
    if (!text.isEmpty())
        parts.append(text);
    return parts.join(QStringLiteral("\n\n"));
}
