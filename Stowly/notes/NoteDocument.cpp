#include "notes/NoteDocument.h"

#include "base/RecordCoding.h"
#include "base/TextRules.h"

#include <QJsonObject>
#include <QLocale>

#include <cmath>

QString stripListMarker(const QString& line) {
    // The bracket forms come before "- " so that "- [ ] milk" loses the whole box, not only the dash.
    static const QString markers[] = {
        QStringLiteral("- [ ] "),  QStringLiteral("- [x] "),  QStringLiteral("- [X] "), QStringLiteral("\u2022 "),
        QStringLiteral("\u2610 "), QStringLiteral("\u2611 "), QStringLiteral("- "),
    };
    const QString trimmed = TextRules::trimmedWhitespace(line);
    for (const QString& marker : markers) {
        if (trimmed.startsWith(marker))
            return TextRules::trimmedWhitespace(trimmed.mid(marker.size()));
    }
    return trimmed;
}

QString NoteDocument::title() const {
    QString first;
    for (const QString& line : TextRules::splitLines(body)) {
        if (!TextRules::trimmedWhitespace(line).isEmpty()) {
            first = line;
            break;
        }
    }
    const QString stripped = stripListMarker(first);
    if (stripped.isEmpty())
        return QStringLiteral("New Note");
    return TextRules::prefixCharacters(stripped, titleLength);
}

QString NoteDocument::preview() const {
    QStringList kept;
    for (const QString& line : TextRules::splitLines(body)) {
        QString stripped = stripListMarker(line);
        if (!stripped.isEmpty())
            kept.append(std::move(stripped));
    }
    if (kept.size() < 2)
        return body.isEmpty() ? QStringLiteral("Start typing\u2026") : QStringLiteral("No additional text");
    kept.removeFirst();
    return TextRules::prefixCharacters(kept.join(u' '), previewLength);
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
