/*
 * Checks NoteDocument's derived title and preview, the test for two distinct transcript versions,
 * equality, and JSON writing and reading. Title and preview are checked on chosen rows and also
 * against a short restatement of the rules, run over random bodies built from the characters those
 * rules treat specially. The JSON tests check which keys are written and in what order, a round
 * trip that keeps the body exactly, and which inputs the reader refuses. noteWithBody gives every
 * note the same id and times, so rows differ only in what they set.
 */
#include "notes/NoteDocument.h"

#include "base/TextRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every note gets this id and these times. The fractions .25 and .125 are exact in binary, so the
// written numbers match the text expected in jsonKeysInFieldOrder.
NoteDocument noteWithBody(const QString& body) {
    NoteDocument note;
    note.id = QUuid::fromString(QStringLiteral("5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"));
    note.body = body;
    note.createdAt = 762689700.25;
    note.modifiedAt = 762689760.125;
    return note;
}

// Four emoji joined by zero-width joiners make one character for the rules but many UTF-16 units.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
const QString eAcute = QStringLiteral("e\u0301\u0323"); // one letter with two combining marks

} // namespace

class tst_NoteDocument : public QObject {
    Q_OBJECT
private slots:
    void titleAndPreview_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("preview");
        const QString noMore = QStringLiteral("No additional text");

        // An empty body gives the default title and the start prompt. A body of blanks alone,
        // no-break space included, gives the default title but the no-more-text preview.
        QTest::newRow("empty") << u""_s << u"New Note"_s << QStringLiteral("Start typing\u2026");
        QTest::newRow("blanks and empty lines") << u"   \n\t\n \u00A0 \n"_s << u"New Note"_s << noMore;
        // The title is the first line with text, trimmed, and the preview joins the later
        // non-empty lines with single spaces.
        QTest::newRow("a line of spaces and tabs before the text")
            << u" \t \nFirst words\n\t\nsecond"_s << u"First words"_s << u"second"_s;
        QTest::newRow("markers and blank lines")
            << QStringLiteral("\n  - [ ] Buy milk\nEggs\n\n\u2022 Bread") << u"Buy milk"_s << u"Eggs Bread"_s;
        QTest::newRow("ticked box alone") << QStringLiteral("\u2611 Done item") << u"Done item"_s << noMore;
        // A box counts only when a space follows it, so only the dash is removed here.
        QTest::newRow("bracket without space is a dash marker") << u"- [x]x"_s << u"[x]x"_s << noMore;
        QTest::newRow("only one marker removed") << u"- - two dashes"_s << u"- two dashes"_s << noMore;
        QTest::newRow("upper-case box") << u"- [X] filed\n- [ ] to do"_s << u"filed"_s << u"to do"_s;
        QTest::newRow("marker character without space stays")
            << QStringLiteral("\u2610\n\u2022x") << QStringLiteral("\u2610") << QStringLiteral("\u2022x");
        // Lines are trimmed before the marker test, so a bullet or dash whose space ended the line
        // stays as text.
        QTest::newRow("bullet alone is a title") << QStringLiteral("\u2022 ") << QStringLiteral("\u2022") << noMore;
        QTest::newRow("a lone dash is trimmed before the marker test and stays")
            << QStringLiteral("Title\n- \nrest") << u"Title"_s << u"- rest"_s;
        QTest::newRow("tabs and no-break spaces around the marker")
            << QStringLiteral("\t\u00A0\u2610 \u2003spaced\u3000") << u"spaced"_s << noMore;
        // Besides \n and CRLF, the line and paragraph separators, NEL, vertical tab and form feed
        // all end a line.
        QTest::newRow("crlf line ends") << u"Title\r\nsecond\r\n\r\nthird"_s << u"Title"_s << u"second third"_s;
        QTest::newRow("other newline characters") << QStringLiteral("one\u2028two\u0085three\u2029four\vfive\ffinal")
                                                  << u"one"_s << u"two three four five final"_s;

        const QString sixty = QStringLiteral("abcdefghij").repeated(6);
        const QString hundred = QStringLiteral("0123456789").repeated(10);
        // The title is cut at 54 characters and the preview at 70, with nothing appended; here the
        // preview is 50 + 1 + 49 = 100 characters cut to 70.
        QTest::newRow("54 characters, no ellipsis")
            << sixty + u'\n' + hundred.left(50) + u'\n' + hundred.mid(50, 49) << sixty.left(54)
            << (hundred.left(50) + u' ' + hundred.mid(50, 49)).left(70);
        // Cutting counts whole characters: 53 letters and the family sequence make 54, so the
        // sequence is kept entire.
        QTest::newRow("cut keeps an emoji sequence whole")
            << QString(53, u'a') + family + "b\n" + QString(69, u'c') + family + "d" << QString(53, u'a') + family
            << QString(69, u'c') + family;
        QTest::newRow("cut keeps combining marks with their letter")
            << QString(53, u'a') + eAcute + "b\n" + QString(69, u'c') + eAcute + eAcute << QString(53, u'a') + eAcute
            << QString(69, u'c') + eAcute;
        // Two family sequences are two characters, far under 54, so nothing is cut.
        QTest::newRow("short text with emoji is not cut") << family + family << family + family << noMore;

        // Lines longer than what the rules read at first: only the start of a line decides, unless blanks follow it.
        const QString megabyte = QStringLiteral("log line ").repeated(1 << 17);
        // A single line of 9 × 131072 = 1179648 characters still gives its first 54 as the title.
        QTest::newRow("a line of a megabyte") << megabyte << megabyte.left(54) << noMore;
        QTest::newRow("a line of a megabyte after the title")
            << u"Title\n"_s + megabyte << u"Title"_s << megabyte.left(70);
        // Blanks at a line's end are trimmed even when the run is longer than what is read at
        // first.
        QTest::newRow("words, then a long run of blanks to the line's end")
            << u"word"_s + QString(3000, u' ') + u"\nnext"_s << u"word"_s << u"next"_s;
        // Blanks inside a line are kept: the title is "a" and 53 spaces, the line's first 54
        // characters.
        QTest::newRow("a long run of blanks inside the line is kept")
            << u"a"_s + QString(1000, u' ') + u"b"_s << u"a"_s + QString(53, u' ') << noMore;
        // Blanks after a marker are skipped however many there are, as are leading blanks on a
        // later line.
        QTest::newRow("a marker, a long run of blanks, then text")
            << u"- "_s + QString(700, u'\t') + u"x\n"_s + QString(700, u' ') + u"y"_s << u"x"_s << u"y"_s;
        // A marker followed only by blanks trims to "-" and stays as text.
        QTest::newRow("a marker followed by blanks alone is no marker")
            << u"- "_s + QString(700, u' ') << u"-"_s << noMore;
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
        // A pair of regional indicators is one character, so the preview keeps 70 whole flags.
        QTest::newRow("long lines of emoji sequences and flags")
            << family.repeated(100) + u'\n' + flag.repeated(100) << family.repeated(54) << flag.repeated(70);
    }

    void titleAndPreview() {
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(QString, preview);
        const NoteDocument note = noteWithBody(body);
        QCOMPARE(note.title(), title);
        QCOMPARE(note.preview(), preview);
    }

    // The rules as stated, on whole lines, against what the note computes, over bodies made of what the rules treat
    // specially: blanks, line ends, markers, combining marks, emoji sequences, flags, and lines long and short.
    void titleAndPreviewFollowTheRulesOnWholeLines() {
        // The title rule: take the first line that is not blank once trimmed, remove its marker
        // and cut it to 54 characters; if there is no such line the title is "New Note".
        const auto title = [](const QString& body) {
            for (const QString& line : TextRules::splitLines(body)) {
                if (!TextRules::trimmedWhitespace(line).isEmpty())
                    return TextRules::prefixCharacters(stripListMarker(line), 54);
            }
            return QStringLiteral("New Note");
        };
        // The preview rule: keep the lines that are non-empty once stripped, drop the first and
        // join the rest with spaces, cut to 70. With fewer than two such lines the preview is the
        // start prompt for an empty body and the no-more-text line otherwise.
        const auto preview = [](const QString& body) {
            QStringList kept;
            for (const QString& line : TextRules::splitLines(body)) {
                if (const QString stripped = stripListMarker(line); !stripped.isEmpty())
                    kept.append(stripped);
            }
            if (kept.size() < 2)
                return body.isEmpty() ? QStringLiteral("Start typing\u2026") : QStringLiteral("No additional text");
            kept.removeFirst();
            return TextRules::prefixCharacters(kept.join(u' '), 70);
        };
        // The pieces include a lone combining mark and a lone half of a flag pair, which have
        // nothing to attach to, and 300-long runs of letters and of spaces.
        const QString pieces[] = {u" "_s,
                                  u"\t"_s,
                                  QStringLiteral("\u3000"),
                                  u"\n"_s,
                                  u"\r\n"_s,
                                  QStringLiteral("\u2028"),
                                  u"- "_s,
                                  u"- [ ] "_s,
                                  QStringLiteral("\u2022 "),
                                  u"a"_s,
                                  u"word "_s,
                                  eAcute,
                                  QStringLiteral("\u0301"),
                                  family,
                                  QStringLiteral("\U0001F1E9"),
                                  u"x"_s.repeated(300),
                                  QString(300, u' ')};
        // A fixed seed makes the 3000 bodies the same on every run, so a failure repeats; each
        // body has 0 to 11 pieces.
        QRandomGenerator random(31);
        for (int n = 0; n < 3000; ++n) {
            QString body;
            const int count = random.bounded(12);
            for (int i = 0; i < count; ++i)
                body += pieces[random.bounded(int(std::size(pieces)))];
            const NoteDocument note = noteWithBody(body);
            QCOMPARE(note.title(), title(body));
            QCOMPARE(note.preview(), preview(body));
        }
    }

    void hasTranscriptVersions_data() {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<std::optional<QString>>("polished");
        QTest::addColumn<bool>("expected");
        using T = std::optional<QString>;
        // Two versions exist only when both transcripts are present and still differ after blanks
        // and newlines are ignored and canonically equal forms count as equal.
        QTest::newRow("none") << T() << T() << false;
        QTest::newRow("raw only") << T("we met") << T() << false;
        QTest::newRow("polished only") << T() << T("We met.") << false;
        QTest::newRow("differ only in blanks and newlines") << T(" \n We met.\t\r\n") << T("We met.") << false;
        QTest::newRow("canonically equal")
            << T(QStringLiteral("caf\u00E9")) << T(QStringLiteral("cafe\u0301")) << false;
        // An empty raw and a polished of spaces count as the same, but a raw with text against an
        // empty polished differs.
        QTest::newRow("both empty") << T("") << T("  ") << false;
        QTest::newRow("differ") << T("we met") << T("We met.") << true;
        QTest::newRow("raw against empty polished") << T("we met") << T("") << true;
    }

    void hasTranscriptVersions() {
        QFETCH(std::optional<QString>, raw);
        QFETCH(std::optional<QString>, polished);
        QFETCH(bool, expected);
        NoteDocument note = noteWithBody("x");
        note.rawTranscript = raw;
        note.polishedTranscript = polished;
        QCOMPARE(note.hasTranscriptVersions(), expected);
    }

    void equalityComparesEveryField() {
        const NoteDocument base = noteWithBody(QStringLiteral("caf\u00E9"));
        // Bodies compare up to canonical equivalence, so a precomposed é equals e followed by a
        // combining acute.
        NoteDocument decomposed = base;
        decomposed.body = QStringLiteral("cafe\u0301");
        QVERIFY(base == decomposed);

        NoteDocument flagFalse = base;
        // The flag is optional, so false differs from unset; in the same way an empty raw
        // transcript differs from none.
        flagFalse.isShowingRawTranscript = false;
        QVERIFY(!(base == flagFalse));

        NoteDocument emptyRaw = base;
        emptyRaw.rawTranscript = QString();
        QVERIFY(!(base == emptyRaw));

        NoteDocument later = base;
        // Times compare exactly, so a change of 0.001 is enough to make the notes differ.
        later.modifiedAt += 0.001;
        QVERIFY(!(base == later));

        NoteDocument other = base;
        other.id = QUuid::createUuid();
        QVERIFY(!(base == other));
    }

    void jsonRoundTrip_data() {
        QTest::addColumn<NoteDocument>("note");
        QTest::addColumn<QStringList>("keys");
        // Keys for absent transcripts and an unset flag are left out, while each present one is
        // written, even an empty string or a false flag.
        const QStringList plain{"body", "createdAt", "id", "modifiedAt"};
        const QStringList recorded{"body",       "createdAt",          "id",           "isShowingRawTranscript",
                                   "modifiedAt", "polishedTranscript", "rawTranscript"};

        QTest::newRow("plain") << noteWithBody(QStringLiteral("Shopping\n\u2610 Milk")) << plain;
        QTest::newRow("characters that need escaping")
            << noteWithBody(QStringLiteral("\"quoted\" \\ back\tslash\r\n\u0001\u001F/ ") + family) << plain;
        // −0.1 and 1/3 have no exact binary form, and the round trip must return the same doubles.
        NoteDocument fractions = noteWithBody("");
        fractions.createdAt = -0.1;
        fractions.modifiedAt = 1.0 / 3.0;
        QTest::newRow("empty body, fractions kept") << fractions << plain;
        NoteDocument recordedNote = noteWithBody("Meeting\n\nWe met.");
        recordedNote.rawTranscript = "we met";
        recordedNote.polishedTranscript = "We met.";
        recordedNote.isShowingRawTranscript = false;
        QTest::newRow("recorded") << recordedNote << recorded;
        recordedNote.isShowingRawTranscript = true;
        recordedNote.polishedTranscript = QString();
        QTest::newRow("raw shown, empty polished") << recordedNote << recorded;
        NoteDocument flagOnly = noteWithBody("x");
        flagOnly.isShowingRawTranscript = false;
        QTest::newRow("flag without transcripts")
            << flagOnly << QStringList{plain + QStringList{"isShowingRawTranscript"}};
    }

    void jsonRoundTrip() {
        QFETCH(NoteDocument, note);
        QFETCH(QStringList, keys);
        const QByteArray json = note.toJson();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QStringList written = document.object().keys();
        written.sort();
        keys.sort();
        QCOMPARE(written, keys);
        // The id is written in upper case without braces.
        QCOMPARE(document.object().value("id").toString(), QStringLiteral("5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D"));
        QCOMPARE(document.object().value("body").toString(), note.body);

        const auto read = NoteDocument::fromJson(document.object());
        QVERIFY(read.has_value());
        // The body must also match exactly, because == compares bodies canonically and would not
        // see a change of form.
        QVERIFY(*read == note);
        QCOMPARE(read->body, note.body); // exactly, not only canonically
    }

    void jsonKeysInFieldOrder() {
        NoteDocument note = noteWithBody("b");
        note.rawTranscript = "r";
        note.polishedTranscript = "p";
        note.isShowingRawTranscript = true;
        // The output is compact, with keys in field order rather than sorted and the times as
        // plain decimals.
        QCOMPARE(note.toJson(),
                 QByteArray(R"({"id":"5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D","body":"b","rawTranscript":"r",)"
                            R"("polishedTranscript":"p","isShowingRawTranscript":true,"createdAt":762689700.25,)"
                            R"("modifiedAt":762689760.125})"));
    }

    void jsonReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        // The reader accepts a lower-case id, ignores unknown keys and takes the keys in any
        // order.
        const QString id = uR"("id":"5e0c8a9b-7d6f-4a3b-9c2d-1e0f2a3b4c5d")"_s;
        const QString rest = uR"("body":"b","createdAt":1,"modifiedAt":2)"_s;
        QTest::newRow("lower-case id, extra keys, any key order")
            << uR"({"modifiedAt":2,"extra":[1],"body":"b","createdAt":1,)"_s + id + u"}"_s << true;
        // A null transcript or flag reads as absent, the same as a missing key.
        QTest::newRow("null transcripts read as absent")
            << u"{"_s + id + u","_s + rest + uR"(,"rawTranscript":null,"isShowingRawTranscript":null})"_s << true;
        // id, body, createdAt and modifiedAt are required and must have their JSON types; one
        // wrong type refuses the whole note.
        QTest::newRow("missing id") << u"{"_s + rest + u"}"_s << false;
        QTest::newRow("missing body") << u"{"_s + id + uR"(,"createdAt":1,"modifiedAt":2})"_s << false;
        QTest::newRow("missing createdAt") << u"{"_s + id + uR"(,"body":"b","modifiedAt":2})"_s << false;
        QTest::newRow("missing modifiedAt") << u"{"_s + id + uR"(,"body":"b","createdAt":1})"_s << false;
        QTest::newRow("body not a string") << u"{"_s + id + uR"(,"body":5,"createdAt":1,"modifiedAt":2})"_s << false;
        QTest::newRow("date as text") << u"{"_s + id + uR"(,"body":"b","createdAt":"1","modifiedAt":2})"_s << false;
        QTest::newRow("flag as number") << u"{"_s + id + u","_s + rest + uR"(,"isShowingRawTranscript":1})"_s << false;
        QTest::newRow("transcript as number")
            << u"{"_s + id + u","_s + rest + uR"(,"polishedTranscript":3})"_s << false;
        // An id in braces, or any text that is not a bare UUID, refuses the note.
        QTest::newRow("id with braces") << uR"({"id":"{5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D}",)"_s + rest + u"}"_s
                                        << false;
        QTest::newRow("id not a UUID") << uR"({"id":"note-1",)"_s + rest + u"}"_s << false;
    }

    void jsonReading() {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        QVERIFY(document.isObject());
        const auto note = NoteDocument::fromJson(document.object());
        QCOMPARE(note.has_value(), readable);
        if (readable) {
            QCOMPARE(note->id, QUuid::fromString(QStringLiteral("5E0C8A9B-7D6F-4A3B-9C2D-1E0F2A3B4C5D")));
            // Readable rows carry no raw transcript and no flag, whether those keys were missing
            // or null.
            QVERIFY(!note->rawTranscript && !note->isShowingRawTranscript);
        }
    }
};

QTEST_GUILESS_MAIN(tst_NoteDocument)
#include "tst_NoteDocument.moc"
