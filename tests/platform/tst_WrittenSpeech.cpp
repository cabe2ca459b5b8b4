// What the recogniser's lower-case words become before anyone sees them.
#include "platform/linux/WrittenSpeech.h"

#include <QTest>

using namespace Qt::StringLiterals;
using platform::linux_::sentencePause;
using platform::linux_::SentenceWriter;
using platform::linux_::writtenSentence;
using platform::linux_::writtenWords;

namespace {

// One utterance as the recogniser delivers it: its words and the pause before it.
struct Heard {
    QString words;
    double pause;
};

// A third of sentencePause is always below it, so an utterance after this pause continues the
// sentence before it.
constexpr double breath = sentencePause / 3;
// Twice sentencePause is always above it, so an utterance after this pause starts a new sentence.
constexpr double longPause = sentencePause * 2;

} // namespace

// Registering QList<Heard> as a metatype lets it serve as a QTest data column; without it, the
// addColumn in joinsUtterancesIntoTheSpeakersSentences_data does not compile.
Q_DECLARE_METATYPE(QList<Heard>)

class tst_WrittenSpeech : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the recogniser's words, the finished sentence with its closing mark, and the
    // same words still being spoken, which get no closing mark.
    void writesSentences_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("partial");
        QTest::newRow("plain") << u"go forward ten meters"_s << u"Go forward ten meters."_s
                               << u"Go forward ten meters"_s;
        QTest::newRow("I alone and in contractions") << u"i think i'm late and i'll call if i've time i'd say"_s
                                                     << u"I think I'm late and I'll call if I've time I'd say."_s
                                                     << u"I think I'm late and I'll call if I've time I'd say"_s;
        // Only the first word is capitalised, and only a lone i or its contractions become I, so
        // "it", "is", "in" and "india" keep their case.
        QTest::newRow("words that begin with i stay")
            << u"it is in india"_s << u"It is in india."_s << u"It is in india"_s;
        // Leading and trailing spaces are dropped and each run of spaces inside becomes one.
        QTest::newRow("spaces") << u"  hello   world "_s << u"Hello world."_s << u"Hello world"_s;
        QTest::newRow("one letter") << u"i"_s << u"I."_s << u"I"_s;
        // Words that already end with a question mark get no full stop, so both forms are the
        // same.
        QTest::newRow("already ended") << u"really?"_s << u"Really?"_s << u"Really?"_s;
        // Blank words give an empty string in both forms, with no lone full stop.
        QTest::newRow("nothing") << u" "_s << u""_s << u""_s;
    }
    // Both functions get the same words, so each row checks the two forms together.
    void writesSentences() {
        QFETCH(QString, words);
        QFETCH(QString, sentence);
        QFETCH(QString, partial);
        QCOMPARE(writtenSentence(words), sentence);
        QCOMPARE(writtenWords(words), partial);
    }

    // A pause shorter than a sentence's goes on with the sentence; a longer one, or the end, ends it.
    void joinsUtterancesIntoTheSpeakersSentences_data() {
        QTest::addColumn<QList<Heard>>("heard");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("short pause continues")
            << QList<Heard>{{u"and all my fellow americans"_s, 0.2},
                            {u"and not"_s, breath},
                            {u"like your brain"_s, breath}}
            << QStringList{u"And all my fellow americans and not like your brain."_s};
        QTest::newRow("long pause ends") << QList<Heard>{{u"we are expecting some turbulence"_s, 0.3},
                                                         {u"thank you"_s, longPause}}
                                         << QStringList{u"We are expecting some turbulence."_s, u"Thank you."_s};
        // A pause exactly as long as sentencePause already ends the sentence, so the boundary
        // counts as long.
        QTest::newRow("a sentence's pause ends")
            << QList<Heard>{{u"go"_s, 0}, {u"stop"_s, sentencePause}} << QStringList{u"Go."_s, u"Stop."_s};
        // The first utterance has no sentence to continue, so its pause does not matter and it
        // still ends with a full stop.
        QTest::newRow("first utterance after a short pause") << QList<Heard>{{u"the"_s, 0.1}} << QStringList{u"The."_s};
        // The 3.0 pause comes before the first utterance, so it ends nothing; the breath after
        // "the" joins the next words to it.
        QTest::newRow("one word goes with its sentence")
            << QList<Heard>{{u"the"_s, 3.0}, {u"cabbage juice changes color"_s, breath}}
            << QStringList{u"The cabbage juice changes color."_s};
        QTest::newRow("one word after a long pause stands alone")
            << QList<Heard>{{u"ten of clubs"_s, 0.5}, {u"yes"_s, longPause}, {u"no"_s, longPause}}
            << QStringList{u"Ten of clubs."_s, u"Yes."_s, u"No."_s};
        // An utterance that ends with ? or ! closes its sentence even when the next pause is only
        // a breath.
        QTest::newRow("question or exclamation already ended")
            << QList<Heard>{{u"really?"_s, 0}, {u"yes!"_s, breath}, {u"i think so"_s, breath}}
            << QStringList{u"Really?"_s, u"Yes!"_s, u"I think so."_s};
        QTest::newRow("I inside a continued sentence")
            << QList<Heard>{{u"so"_s, 0}, {u"i'm late"_s, breath}} << QStringList{u"So I'm late."_s};
        // A blank utterance adds no words and does not break the sentence around it.
        QTest::newRow("an utterance without words is no sentence")
            << QList<Heard>{{u"hello there"_s, 0}, {u" "_s, breath}, {u"friend"_s, breath}}
            << QStringList{u"Hello there friend."_s};
        // With nothing added, sentences() is empty and text() is the empty join.
        QTest::newRow("nothing heard") << QList<Heard>{} << QStringList{};
    }
    void joinsUtterancesIntoTheSpeakersSentences() {
        QFETCH(QList<Heard>, heard);
        QFETCH(QStringList, sentences);
        SentenceWriter writer;
        for (const Heard& h : heard)
            writer.add(h.words, h.pause);
        QCOMPARE(writer.sentences(), sentences);
        // Once the stream is over its text is the same sentences.
        QCOMPARE(writer.text(), sentences.join(u' '));
    }

    // While an utterance is spoken its sentence stays open; the one before ends only if the pause was long.
    void showsTheUtteranceBeingSpoken_data() {
        QTest::addColumn<double>("pause");
        QTest::addColumn<QString>("text");
        QTest::newRow("continues") << breath << u"Printing in the only sense differs from most"_s;
        QTest::newRow("new sentence") << longPause << u"Printing in the only sense. Differs from most"_s;
    }
    void showsTheUtteranceBeingSpoken() {
        QFETCH(double, pause);
        QFETCH(QString, text);
        SentenceWriter writer;
        // Before anything is added, the spoken utterance alone is shown, capitalised but with no
        // closing mark.
        QCOMPARE(writer.text(u"printing"_s, 0.3), u"Printing"_s);
        writer.add(u"printing in the only sense"_s, 0.3);
        QCOMPARE(writer.text(u"differs from most"_s, pause), text);
        // With no words passed, text() shows only what add() kept; "differs from most" was only
        // shown, so it is gone, and the kept sentence gets its full stop.
        QCOMPARE(writer.text(), u"Printing in the only sense."_s);
    }
};

QTEST_GUILESS_MAIN(tst_WrittenSpeech)
#include "tst_WrittenSpeech.moc"
