// What the Voice tab shows for each state of the dictation: the decisions its views bind to.
#include "dictation/DictationPresentation.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Presentation = DictationPresentation;
using Tint = DictationPresentation::Tint;
using Face = DictationPresentation::RecordFace;
using Toggle = DictationPresentation::ToggleAction;
using Element = DictationPresentation::AccessibilityElement;

class tst_DictationPresentation : public QObject {
    Q_OBJECT
private slots:
    void statusLineAndButtonPerStatus_data() {
        QTest::addColumn<DictationStatus::Kind>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tint>("tint");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<Face>("face");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<Toggle>("toggle");

        const QString start = u"Start recording"_s;
        QTest::newRow("idle") << DictationStatus::idle << u"Ready"_s << Tint::Accent << false << Face::Waveform << start
                              << Toggle::BeginDictation;
        QTest::newRow("requestingMicrophone")
            << DictationStatus::requestingMicrophone << u"Waiting for microphone permission"_s << Tint::Orange << true
            << Face::Spinner << start << Toggle::Nothing;
        QTest::newRow("recording") << DictationStatus::recording << u"Listening\u2026"_s << Tint::Red << false
                                   << Face::StopSquare << u"Stop recording"_s << Toggle::EndDictation;
        QTest::newRow("preparingModel") << DictationStatus::preparingModel << u"Preparing offline model\u2026"_s
                                        << Tint::Orange << true << Face::Spinner << start << Toggle::Nothing;
        QTest::newRow("transcribing") << DictationStatus::transcribing << u"Transcribing on this computer\u2026"_s
                                      << Tint::Orange << true << Face::Spinner << start << Toggle::Nothing;
        QTest::newRow("understanding") << DictationStatus::understanding << u"Understanding what you meant\u2026"_s
                                       << Tint::Orange << true << Face::Spinner << start << Toggle::Nothing;
        QTest::newRow("copied") << DictationStatus::copied << u"Copied"_s << Tint::Green << false << Face::Waveform
                                << start << Toggle::BeginDictation;
        QTest::newRow("error") << DictationStatus::error << u"No speech was detected."_s << Tint::Red << false
                               << Face::Waveform << start << Toggle::BeginDictation;
    }
    void statusLineAndButtonPerStatus() {
        QFETCH(DictationStatus::Kind, status);
        QFETCH(QString, text);
        QFETCH(Tint, tint);
        QFETCH(bool, busy);
        QFETCH(Face, face);
        QFETCH(QString, tooltip);
        QFETCH(Toggle, toggle);
        // Only an error shows the message it carries.
        QCOMPARE(Presentation::statusText(status, u"No speech was detected."_s), text);
        QCOMPARE(Presentation::statusTint(status), tint);
        QCOMPARE(Presentation::isBusy(status), busy);
        QCOMPARE(Presentation::recordFace(status), face);
        QCOMPARE(Presentation::recordTooltip(status), tooltip);
        QCOMPARE(Presentation::toggleAction(status), toggle);
    }

    void errorMessageShownUnchanged() {
        const QString message = u"  Couldn\u2019t prepare the dictation model  "_s;
        QCOMPARE(Presentation::statusText(DictationStatus::error, message), message);
        QCOMPARE(Presentation::statusText(DictationStatus::error, QString()), QString());
    }

    void hintPrecedence_data() {
        QTest::addColumn<DictationStatus::Kind>("status");
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<QString>("hint");
        const QString release = u"Release Right Ctrl to transcribe and paste"_s;
        const QString pastes = u"Releases directly into the app you were using"_s;
        const QString copies = u"Finished voice notes are copied to your clipboard"_s;
        QTest::newRow("recording, auto-paste on") << DictationStatus::recording << true << release;
        QTest::newRow("recording, auto-paste off") << DictationStatus::recording << false << release;
        QTest::newRow("idle, auto-paste on") << DictationStatus::idle << true << pastes;
        QTest::newRow("transcribing, auto-paste on") << DictationStatus::transcribing << true << pastes;
        QTest::newRow("idle, auto-paste off") << DictationStatus::idle << false << copies;
        QTest::newRow("error, auto-paste off") << DictationStatus::error << false << copies;
    }
    void hintPrecedence() {
        QFETCH(DictationStatus::Kind, status);
        QFETCH(bool, autoPaste);
        QFETCH(QString, hint);
        QCOMPARE(Presentation::hintText(status, autoPaste, u"Right Ctrl"_s), hint);
    }

    void accessibilityElementByTrustAndAutoPaste_data() {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<Element>("element");
        QTest::newRow("trusted, auto-paste on") << true << true << Element::Hint;
        QTest::newRow("trusted, auto-paste off") << true << false << Element::Hint;
        QTest::newRow("untrusted, auto-paste on") << false << true << Element::EnableButton;
        QTest::newRow("untrusted, auto-paste off") << false << false << Element::Hint;
    }
    void accessibilityElementByTrustAndAutoPaste() {
        QFETCH(bool, trusted);
        QFETCH(bool, autoPaste);
        QFETCH(Element, element);
        QCOMPARE(Presentation::accessibilityElement(trusted, autoPaste), element);
    }

    void historyShownOnlyWithEntries_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("full") << 100 << true;
    }
    void historyShownOnlyWithEntries() {
        QFETCH(int, count);
        QFETCH(bool, shown);
        QCOMPARE(Presentation::showsHistory(count), shown);
    }

    void headerTexts() {
        QCOMPARE(Presentation::subtitle(true), u"Smart dictation, processed on this computer"_s);
        QCOMPARE(Presentation::subtitle(false), u"Private dictation, processed on this computer"_s);
        QCOMPARE(Presentation::modelBadgeText(true), u"Ready offline"_s);
        QCOMPARE(Presentation::modelBadgeText(false), u"Preparing"_s);
        QCOMPARE(Presentation::emptyStateHint(u"F13"_s), u"Hold F13, speak, then release"_s);
    }

    void formatDuration_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << u"1s"_s;
        QTest::newRow("0.4") << 0.4 << u"1s"_s;
        QTest::newRow("1.49") << 1.49 << u"1s"_s;
        QTest::newRow("1.5") << 1.5 << u"2s"_s;
        QTest::newRow("7") << 7.0 << u"7s"_s;
        QTest::newRow("59.4") << 59.4 << u"59s"_s;
        QTest::newRow("59.5") << 59.5 << u"1m 0s"_s;
        QTest::newRow("125") << 125.0 << u"2m 5s"_s;
        QTest::newRow("3600") << 3600.0 << u"60m 0s"_s;
        QTest::newRow("not a number") << qQNaN() << u"1s"_s;
        QTest::newRow("negative") << -5.0 << u"1s"_s;
    }
    void formatDuration() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(Presentation::formatDuration(seconds), text);
    }

    void wordCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << QString() << 0 << u"0 words"_s;
        QTest::newRow("white space only") << u" \n\t "_s << 0 << u"0 words"_s;
        QTest::newRow("one") << u"hello"_s << 1 << u"1 word"_s;
        QTest::newRow("several spaces and a line end") << u"buy   some\nmilk"_s << 3 << u"3 words"_s;
        QTest::newRow("leading, trailing, CRLF and tabs") << u"  one\r\ntwo\t\tthree \n"_s << 3 << u"3 words"_s;
        // No-break, em and ideographic spaces and the line separator are white space too.
        QTest::newRow("Unicode white space") << u"a\u00a0b\u2003c\u3000d\u2028e"_s << 5 << u"5 words"_s;
        QTest::newRow("punctuation is part of a word") << u"well, that's it."_s << 3 << u"3 words"_s;
    }
    void wordCount() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(Presentation::wordCount(text), count);
        QCOMPARE(Presentation::wordCountText(text), label);
    }

    void relativeTime_data() {
        QTest::addColumn<double>("ago");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the future") << -30.0 << u"now"_s;
        QTest::newRow("just now") << 0.4 << u"now"_s;
        QTest::newRow("seconds") << 12.0 << u"12 sec ago"_s;
        QTest::newRow("one minute") << 60.0 << u"1 min ago"_s;
        QTest::newRow("minutes") << 59 * 60 + 59.0 << u"59 min ago"_s;
        QTest::newRow("hours") << 3 * 3600 + 10.0 << u"3 hr ago"_s;
        QTest::newRow("a day") << 86400.0 << u"yesterday"_s;
        QTest::newRow("almost two days") << 2 * 86400 - 1.0 << u"yesterday"_s;
        QTest::newRow("days") << 4 * 86400.0 << u"4 days ago"_s;
        QTest::newRow("weeks") << 15 * 86400.0 << u"2 wk ago"_s;
        QTest::newRow("months") << 75 * 86400.0 << u"2 mo ago"_s;
        QTest::newRow("years") << 800 * 86400.0 << u"2 yr ago"_s;
    }
    void relativeTime() {
        QFETCH(double, ago);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        QCOMPARE(Presentation::relativeTime(now.addMSecs(qint64(-ago * 1000)), now), text);
    }

    void litBars_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("lit");
        QTest::newRow("0") << 0.0f << 2;
        QTest::newRow("0.06") << 0.06f << 2;
        QTest::newRow("0.5") << 0.5f << 9;
        QTest::newRow("1") << 1.0f << 18;
    }
    void litBars() {
        QFETCH(float, level);
        QFETCH(int, lit);
        // Lit bars form one run from the left.
        for (int bar = 0; bar < Presentation::meterBarCount; ++bar)
            QCOMPARE(Presentation::barLit(bar, level), bar < lit);
    }

    void barHeightsFollowTheFixedPattern() {
        const int k[] = {0, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0, 7, 3, 10, 6, 2, 9};
        for (int bar = 0; bar < Presentation::meterBarCount; ++bar) {
            const double base = (k[bar] / 10.0) * 8 + 8;
            // At rest and at any level up to 0.08 the bars keep their resting height.
            QCOMPARE(Presentation::barHeight(bar, 0.0f), base * 0.08 + 4);
            QCOMPARE(Presentation::barHeight(bar, 0.05f), base * 0.08 + 4);
            QCOMPARE(Presentation::barHeight(bar, 0.5f), base * 0.5 + 4);
            QCOMPARE(Presentation::barHeight(bar, 1.0f), base + 4);
        }
        QCOMPARE(Presentation::barHeight(3, 1.0f), 20.0);
        QCOMPARE(Presentation::barHeight(0, 1.0f), 12.0);
    }
};

QTEST_GUILESS_MAIN(tst_DictationPresentation)
#include "tst_DictationPresentation.moc"
