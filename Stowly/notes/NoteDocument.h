#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The line without its one leading list marker ("- [ ] ", "• ", "☐ ", "- " and the like), trimmed of blanks.
QString stripListMarker(const QString& line);

// A recording's note: the first line with something other than blanks on it, as it stands; "Recording" when there
// is none.
QString recordingHeadingLine(const QString& body);
// The heading and the text, a blank line between them; either may be empty.
QString joinedWithBlankLine(const QString& heading, const QString& text);

// One note. The body is the whole text; the title is derived from its first non-blank line. A note made from a
// recording also keeps both versions of its transcript and which of them the body shows.
struct NoteDocument {
    QUuid id;
    QString body;
    std::optional<QString> rawTranscript;
    std::optional<QString> polishedTranscript;
    // Absent and false both mean the body shows the polished transcript; the two are still stored apart.
    std::optional<bool> isShowingRawTranscript;
    // Seconds since 2001-01-01 00:00 UTC, kept as stored so that a round trip keeps every fraction.
    double createdAt = 0;
    double modifiedAt = 0;

    static constexpr int titleLength = 54;
    static constexpr int previewLength = 70;

    QString title() const;
    QString preview() const;
    bool hasTranscriptVersions() const;

    QDateTime createdDate() const;
    QDateTime modifiedDate() const;

    // The compact JSON object of the note, keys in field order, the transcript keys only when present.
    QByteArray toJson() const;
    // None when a required key is missing or any value has the wrong type.
    static std::optional<NoteDocument> fromJson(const QJsonValue& value);

    friend bool operator==(const NoteDocument& a, const NoteDocument& b);
};

// Shared by the note and the archive codecs: a JSON string literal (quotes included) and a 36-character UUID.
namespace NoteJson {
void appendString(QByteArray& out, const QString& text);
void appendNumber(QByteArray& out, double value);
std::optional<QUuid> uuid(const QJsonValue& value);
} // namespace NoteJson
