// What the recogniser's lower-case words become before anyone sees them.
#include "platform/linux/WrittenSpeech.h"

#include <QTest>

using namespace Qt::StringLiterals;
using platform::linux_::writtenSentence;
using platform::linux_::writtenWords;

class tst_WrittenSpeech : public QObject {
    Q_OBJECT
private slots:
    void writesSentences_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("partial");
        QTest::newRow("plain") << u"go forward ten meters"_s << u"Go forward ten meters."_s
                               << u"Go forward ten meters"_s;
        QTest::newRow("I alone and in contractions") << u"i think i'm late and i'll call if i've time i'd say"_s
                                                     << u"I think I'm late and I'll call if I've time I'd say."_s
                                                     << u"I think I'm late and I'll call if I've time I'd say"_s;
        QTest::newRow("words that begin with i stay")
            << u"it is in india"_s << u"It is in india."_s << u"It is in india"_s;
        QTest::newRow("spaces") << u"  hello   world "_s << u"Hello world."_s << u"Hello world"_s;
        QTest::newRow("one letter") << u"i"_s << u"I."_s << u"I"_s;
        QTest::newRow("already ended") << u"really?"_s << u"Really?"_s << u"Really?"_s;
        QTest::newRow("nothing") << u" "_s << u""_s << u""_s;
    }
    void writesSentences() {
        QFETCH(QString, words);
        QFETCH(QString, sentence);
        QFETCH(QString, partial);
        QCOMPARE(writtenSentence(words), sentence);
        QCOMPARE(writtenWords(words), partial);
    }
};

QTEST_GUILESS_MAIN(tst_WrittenSpeech)
#include "tst_WrittenSpeech.moc"
