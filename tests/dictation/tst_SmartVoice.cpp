/*
 * Tests the smart-voice pass: SmartVoiceEngine formats the dictated text, then asks its providers
 * in order for a structured result, and the tests also cover the RulesSmartVoiceProvider helpers
 * that the rules build on. Data rows drive the whole pass through SmartVoiceEngine::withRules with
 * expected text and kind. ScriptedProvider lets a test choose a provider's answer, silence or
 * exception, and it records the text and thread of each request. That lets the tests check what
 * the engine passes on, that throwing providers are skipped, that asking stops at the first
 * answer, and that process runs away from the calling thread. The remaining slots check each
 * static helper's splitting, casing and cleaning on small inputs.
 */
#include "dictation/RulesSmartVoiceProvider.h"
#include "dictation/SmartVoiceEngine.h"

#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <stdexcept>

// Registers these types so QTest data columns can hold them and QFETCH can read them back.
Q_DECLARE_METATYPE(SmartVoiceKind)
Q_DECLARE_METATYPE(OptionalText)

namespace {

// A provider whose answer and behaviour the test chooses; it records the text and thread it was asked on.
class ScriptedProvider : public SmartVoiceProviding {
public:
    // answer returns m_answer, none returns std::nullopt, and fail throws std::runtime_error.
    enum class Mode { answer, none, fail };
    ScriptedProvider(Mode mode, SmartVoiceResult answer = {}) : m_mode(mode), m_answer(std::move(answer)) {}
    // The text and thread are recorded before the mode is acted on, so they are filled in even
    // when the call throws. The fields are mutable because process is const.
    std::optional<SmartVoiceResult> process(const QString& text) const override {
        asked.append(text);
        thread = QThread::currentThread();
        if (m_mode == Mode::fail)
            throw std::runtime_error("provider failed");
        if (m_mode == Mode::none)
            return std::nullopt;
        return m_answer;
    }
    mutable QStringList asked;
    mutable QThread* thread = nullptr;

private:
    Mode m_mode;
    SmartVoiceResult m_answer;
};

} // namespace

class tst_SmartVoice : public QObject {
    Q_OBJECT
private slots:
    // The whole pass as the dictation controller runs it: formatting, then the rules.
    void engineWithRules_data() {
        QTest::addColumn<QString>("dictated");
        QTest::addColumn<QString>("text");
        QTest::addColumn<SmartVoiceKind>("kind");
        using K = SmartVoiceKind;

        // lists and checklists
        QTest::newRow("grocery list") << "Make a grocery list of milk, eggs, and bread."
                                      << "Grocery List\n\n- Milk\n- Eggs\n- Bread" << K::list;
        QTest::newRow("packing checklist")
            << "Create a packing checklist: passport, charger, socks."
            << "Packing Checklist\n\n- [ ] Passport\n- [ ] Charger\n- [ ] Socks" << K::checklist;
        // With no title spoken, the title falls back to the bare kind name, and "and" splits the
        // two items.
        QTest::newRow("untitled, and") << "Make a list of eggs and bacon"
                                       << "List\n\n- Eggs\n- Bacon" << K::list;
        QTest::newRow("i want, then") << "I want a to do list of call mom then pay rent"
                                      << "To Do List\n\n- Call mom\n- Pay rent" << K::list;
        QTest::newRow("turn into, semicolons") << "Turn this into a checklist: wash car; buy gas"
                                               << "Checklist\n\n- [ ] Wash car\n- [ ] Buy gas" << K::checklist;
        QTest::newRow("polite could you") << "Could you make a shopping list of apples and pears"
                                          << "Shopping List\n\n- Apples\n- Pears" << K::list;
        QTest::newRow("i'm making") << "I\u2019m making a todo list with rent, gym"
                                    << "Todo List\n\n- Rent\n- Gym" << K::list;
        // The formatter turns the number words into digits before the rules split them, and the
        // all-capital word stays upper case in the title.
        QTest::newRow("acronym and number words") << "Make a NASA checklist of one, two"
                                                  << "NASA Checklist\n\n- [ ] 1\n- [ ] 2" << K::checklist;
        QTest::newRow("write heard as right") << "Right - a list of tea and cake"
                                              << "List\n\n- Tea\n- Cake" << K::list;
        // A comma after "Right" stops it being read as "write", so the request is not recognised
        // and the text comes back literal.
        QTest::newRow("right with a comma stays") << "Right, a list of tea and cake"
                                                  << "Right, a list of tea and cake" << K::literal;
        QTest::newRow("wright list") << "wright a list of tea and cake"
                                     << "List\n\n- Tea\n- Cake" << K::list;
        QTest::newRow("write with dash") << "Write\u2013a list: tea, cake"
                                         << "List\n\n- Tea\n- Cake" << K::list;

        // e-mails
        QTest::newRow("asking") << "Write an email to Sarah asking if she is free tomorrow."
                                << "Hi Sarah,\n\nIf she is free tomorrow?" << K::email;
        QTest::newRow("recipient before") << "Write John an email saying see you at 5"
                                          << "Hi John,\n\nSee you at 5." << K::email;
        QTest::newRow("no greeting") << "Draft a message saying the build is green."
                                     << "The build is green." << K::email;
        QTest::newRow("that says that") << "Write a message that says that I'm running late"
                                        << "I'm running late." << K::email;
        // An address is used as the greeting name without being capitalised.
        QTest::newRow("address kept") << "I need an email to bob@example.com about the invoice"
                                      << "Hi bob@example.com,\n\nThe invoice." << K::email;
        QTest::newRow("asking keeps its question") << "Please compose a message to tom asking are you in?"
                                                   << "Hi Tom,\n\nAre you in?" << K::email;

        // notes
        QTest::newRow("quoted title") << "Make a note called \u201CGroceries\u201D that we need milk"
                                      << "Groceries\n\nWe need milk." << K::note;
        QTest::newRow("no title") << "Take a note that the meeting moved to Friday."
                                  << "The meeting moved to Friday." << K::note;
        QTest::newRow("note to self") << "Note to self: buy stamps."
                                      << "Buy stamps." << K::note;
        // The polite opening is not accepted before "note to self", so the whole text stays
        // literal.
        QTest::newRow("note to self takes no polite opening") << "Please note to self: buy stamps"
                                                              << "Please note to self: buy stamps" << K::literal;
        QTest::newRow("unquoted title") << "Write a note titled weekly plan about the demo!"
                                        << "Weekly Plan\n\nThe demo." << K::note;

        // tasks
        QTest::newRow("add a task") << "Add a task to renew the passport."
                                    << "- [ ] Renew the passport" << K::task;
        QTest::newRow("please remind me") << "Please remind me to call Anna."
                                          << "- [ ] Call Anna" << K::task;
        QTest::newRow("need to remember") << "I need to remember to water the plants"
                                          << "- [ ] Water the plants" << K::task;
        QTest::newRow("acronym stays") << "Remind me to email the NASA team"
                                       << "- [ ] Email the NASA team" << K::task;

        // literal
        QTest::newRow("plain") << "Hello there."
                               << "Hello there." << K::literal;
        QTest::newRow("formatted but literal") << "Um, I have two cats and three dogs"
                                               << "I have 2 cats and 3 dogs" << K::literal;
        // The formatter leaves nothing here. The result text falls back to the dictated words, and
        // noProviderIsAskedWhenNothingIsLeft shows that no provider is asked.
        QTest::newRow("formats to nothing") << "Scratch that."
                                            << "Scratch that." << K::literal;
        QTest::newRow("blank") << "  "
                               << "  " << K::literal;
        // The spoken "New line." becomes a paragraph break, which ends the request's text, so no
        // list is made.
        QTest::newRow("request over two lines") << "Make a list of milk\nNew line. eggs"
                                                << "Make a list of milk\n\neggs" << K::literal;
        // A line separator ends the request's text as a line feed does.
        QTest::newRow("request over a line separator") << "Make a list of milk\u2028eggs"
                                                       << "Make a list of milk\u2028eggs" << K::literal;
        // An unpaired low surrogate comes out as U+FFFD in the last list item.
        QTest::newRow("unpaired surrogate")
            << QString("Make a list of tea and ") + QChar(0xDC00) << "List\n\n- Tea\n- \uFFFD" << K::list;
        QTest::newRow("next line character is white space") << "Make a list of\u0085milk and eggs"
                                                            << "List\n\n- Milk\n- Eggs" << K::list;
    }
    // Besides text and kind, checks that rawText is the dictated input exactly as given.
    void engineWithRules() {
        QFETCH(QString, dictated);
        QFETCH(QString, text);
        QFETCH(SmartVoiceKind, kind);
        const SmartVoiceResult result = SmartVoiceEngine::withRules().processNow(dictated);
        QCOMPARE(result.text, text);
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.rawText, dictated);
    }

    // process returns a QFuture. The spy waits up to 5000 ms for the watcher's finished signal.
    // The silent provider makes the engine fall back to the formatted text as literal. The
    // provider was asked with the formatted text, on a thread other than the test's.
    void processRunsOnThePoolAndDeliversTheResult() {
        auto provider = std::make_shared<ScriptedProvider>(ScriptedProvider::Mode::none);
        const SmartVoiceEngine engine({provider});
        QFuture<SmartVoiceResult> future = engine.process(QStringLiteral("Um, hello comma world"));
        QFutureWatcher<SmartVoiceResult> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(future);
        QVERIFY(finished.wait(5000));
        QCOMPARE(future.result(), (SmartVoiceResult{QStringLiteral("Um, hello comma world"),
                                                    QStringLiteral("hello, world"), SmartVoiceKind::literal}));
        QCOMPARE(provider->asked, QStringList{QStringLiteral("hello, world")});
        QVERIFY(provider->thread != QThread::currentThread());
    }

    // failing throws and silent returns nothing; both are still asked, with the trimmed "do it".
    // answering's result is taken, so never is not asked. The expected result's rawText is the
    // untrimmed input, not "ignored".
    void providersAreAskedInOrderAndFailuresSkipped() {
        auto failing = std::make_shared<ScriptedProvider>(ScriptedProvider::Mode::fail);
        auto silent = std::make_shared<ScriptedProvider>(ScriptedProvider::Mode::none);
        auto answering = std::make_shared<ScriptedProvider>(
            ScriptedProvider::Mode::answer,
            SmartVoiceResult{QStringLiteral("ignored"), QStringLiteral("Done"), SmartVoiceKind::task});
        auto never = std::make_shared<ScriptedProvider>(ScriptedProvider::Mode::answer);
        const SmartVoiceEngine engine({failing, silent, answering, never});
        const SmartVoiceResult result = engine.processNow(QStringLiteral(" do it "));
        // The provider's own rawText is replaced by the dictated text.
        QCOMPARE(result, (SmartVoiceResult{QStringLiteral(" do it "), QStringLiteral("Done"), SmartVoiceKind::task}));
        QCOMPARE(failing->asked, QStringList{QStringLiteral("do it")});
        QCOMPARE(silent->asked, QStringList{QStringLiteral("do it")});
        QVERIFY(never->asked.isEmpty());
    }

    // The formatter reduces "Delete that." to nothing, so no provider is asked and the text falls
    // back to the dictated words.
    void noProviderIsAskedWhenNothingIsLeft() {
        auto provider = std::make_shared<ScriptedProvider>(ScriptedProvider::Mode::answer);
        const SmartVoiceResult result = SmartVoiceEngine({provider}).processNow(QStringLiteral("Delete that."));
        QCOMPARE(result.text, QStringLiteral("Delete that."));
        QVERIFY(provider->asked.isEmpty());
    }

    // withRules holds exactly one provider, a RulesSmartVoiceProvider. Its polite prefix is an
    // optional group taking "please" or "can/could/would you", each followed by white space.
    void controllerConfiguration() {
        const SmartVoiceEngine engine = SmartVoiceEngine::withRules();
        QCOMPARE(engine.providers().size(), 1);
        const auto* rules = dynamic_cast<const RulesSmartVoiceProvider*>(engine.providers().front().get());
        QVERIFY(rules);
        QCOMPARE(rules->politePrefix(), QStringLiteral("(?:please\\s+|(?:(?:can|could|would)\\s+you\\s+))?"));
    }

    // An empty prefix still lets the bare request match but rejects the polite one. The prefix
    // "(?:" does not compile: "remind me" gets no answer, while "Note to self" (which takes no
    // polite opening, per the row above) still does.
    void politePrefixIsPartOfTheRules() {
        // Without the polite opening in the prefix, a polite request is not recognised.
        const RulesSmartVoiceProvider strict{QString()};
        QVERIFY(!strict.process(QStringLiteral("Please remind me to call Anna.")).has_value());
        QCOMPARE(strict.process(QStringLiteral("remind me to call Anna.")).value().text,
                 QStringLiteral("- [ ] Call Anna"));
        // A prefix that does not compile leaves its rules out; the others still answer.
        const RulesSmartVoiceProvider broken{QStringLiteral("(?:")};
        QVERIFY(!broken.process(QStringLiteral("remind me to call Anna.")).has_value());
        QCOMPARE(broken.process(QStringLiteral("Note to self: buy stamps.")).value().text,
                 QStringLiteral("Buy stamps."));
    }

    // Each kind maps to its lower-case raw name and back. The reverse lookup is case-sensitive, so
    // "List" gives std::nullopt.
    void kindRawValues() {
        const QList<std::pair<SmartVoiceKind, QString>> kinds = {
            {SmartVoiceKind::literal, "literal"},     {SmartVoiceKind::list, "list"},
            {SmartVoiceKind::checklist, "checklist"}, {SmartVoiceKind::email, "email"},
            {SmartVoiceKind::note, "note"},           {SmartVoiceKind::task, "task"}};
        for (const auto& [kind, raw] : kinds) {
            QCOMPARE(smartVoiceKindRawValue(kind), raw);
            QCOMPARE(smartVoiceKindFromRawValue(raw), std::optional<SmartVoiceKind>(kind));
        }
        QCOMPARE(smartVoiceKindFromRawValue("List"), std::nullopt);
    }

    // The rows show the separators: commas, whole-word "and" in any case, "then", semicolons and
    // line feeds. Numbering like "1." or "2)" is stripped, stray marks and empty items are
    // dropped, and "and" stays inside an item once commas split the list.
    void splitListItems_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("commas and a final and") << "milk, eggs, and bread." << QStringList{"milk", "eggs", "bread"};
        QTest::newRow("and without commas") << "eggs and bacon" << QStringList{"eggs", "bacon"};
        QTest::newRow("then") << "call mom then pay rent" << QStringList{"call mom", "pay rent"};
        QTest::newRow("whole words only") << "sandwiches and candy" << QStringList{"sandwiches", "candy"};
        QTest::newRow("and inside an item with commas")
            << "salt and pepper, oil" << QStringList{"salt and pepper", "oil"};
        QTest::newRow("semicolons") << "wash car; buy gas" << QStringList{"wash car", "buy gas"};
        QTest::newRow("line feeds") << "a\n\nb\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("numbered") << "1. eggs, 2) milk, also 3. tea" << QStringList{"eggs", "milk", "tea"};
        QTest::newRow("joiner then number") << "then 2. eggs, and milk" << QStringList{"eggs", "milk"};
        QTest::newRow("bare numbers stay") << "1, 2" << QStringList{"1", "2"};
        QTest::newRow("marks and empties dropped") << "?! tea,, ; coffee!? ." << QStringList{"tea", "coffee"};
        QTest::newRow("one item") << "just tea" << QStringList{"just tea"};
        QTest::newRow("nothing") << " ... " << QStringList{};
        QTest::newRow("capital AND") << "Tea AND coffee" << QStringList{"Tea", "coffee"};
    }
    void splitListItems() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(RulesSmartVoiceProvider::splitListItems(text), items);
    }

    // Each item is trimmed, its first letter capitalised (ß becomes SS, "iPhone" becomes
    // "IPhone"), and the marker plus a space put in front.
    void listLines() {
        QCOMPARE(RulesSmartVoiceProvider::listLines({" eggs ", "\u00DFtra\u00DFe", "iPhone"}, "- [ ]"),
                 (QStringList{"- [ ] Eggs", "- [ ] SStra\u00DFe", "- [ ] IPhone"}));
    }

    // The kind word is added unless the title already ends with it. "my playlist" counts as ending
    // in "list", but "packing list" does not end in "checklist".
    void listTitle_data() {
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<SmartVoiceKind>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none list") << OptionalText() << SmartVoiceKind::list << "List";
        QTest::newRow("none checklist") << OptionalText() << SmartVoiceKind::checklist << "Checklist";
        QTest::newRow("adds kind") << OptionalText("grocery") << SmartVoiceKind::list << "Grocery List";
        QTest::newRow("not doubled") << OptionalText("packing checklist") << SmartVoiceKind::checklist
                                     << "Packing Checklist";
        QTest::newRow("playlist ends with list")
            << OptionalText("my playlist") << SmartVoiceKind::list << "My Playlist";
        QTest::newRow("list is not checklist")
            << OptionalText("packing list") << SmartVoiceKind::checklist << "Packing List Checklist";
        QTest::newRow("acronym kept") << OptionalText("NASA launch") << SmartVoiceKind::checklist
                                      << "NASA Launch Checklist";
        // A combining accent after the last letter makes the last character «t\u0301», not «t».
        QTest::newRow("accented ending") << OptionalText("lis\u0301t") << SmartVoiceKind::list << "Lis\u0301t List";
        QTest::newRow("accented word is another word")
            << OptionalText("wish li\u0301st") << SmartVoiceKind::list << "Wish Li\u0301st List";
    }
    void listTitle() {
        QFETCH(OptionalText, title);
        QFETCH(SmartVoiceKind, kind);
        QFETCH(QString, expected);
        QCOMPARE(RulesSmartVoiceProvider::listTitle(title, kind), expected);
    }

    // The rows show the rest of a word lower-cased after its first letter, except in words with
    // several capitals or a capital with digits, which are kept. A word whose first character is
    // not a letter is returned unchanged.
    void capitalizeWord_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower") << "grocery"
                               << "Grocery";
        QTest::newRow("mixed") << "gROCERY"
                               << "Grocery";
        QTest::newRow("acronym") << "NASA"
                                 << "NASA";
        QTest::newRow("dotted acronym") << "U.S."
                                        << "U.S.";
        QTest::newRow("one capital letter") << "A"
                                            << "A";
        QTest::newRow("one letter and digits") << "B52"
                                               << "B52";
        QTest::newRow("two letters and digits") << "MP3"
                                                << "MP3";
        QTest::newRow("accented acronym") << "\u00C9T\u00C9"
                                          << "\u00C9T\u00C9";
        QTest::newRow("decomposed acronym") << "E\u0301TE\u0301"
                                            << "E\u0301TE\u0301";
        QTest::newRow("sharp s upper-cased") << "\u00DFtra\u00DFe"
                                             << "SStra\u00DFe";
        QTest::newRow("no letters") << "42"
                                    << "42";
        QTest::newRow("emoji first") << "\U0001F642HEY"
                                     << "\U0001F642HEY";
        QTest::newRow("emoji then lower") << "\U0001F642hey"
                                          << "\U0001F642hey";
        QTest::newRow("empty") << ""
                               << "";
    }
    void capitalizeWord() {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(RulesSmartVoiceProvider::capitalizeWord(word), expected);
    }

    // Splits on any white space, including tab and no-break space, and rejoins with single spaces.
    // The first letter of each word is raised while an upper-case word like "PLAN" is kept.
    // All-space input gives an empty string.
    void titleCase() {
        QCOMPARE(RulesSmartVoiceProvider::titleCase("  weekly \t PLAN\u00A0for NASA "),
                 QStringLiteral("Weekly PLAN For NASA"));
        QCOMPARE(RulesSmartVoiceProvider::titleCase(" "), QString());
    }

    // Trims, capitalises the first letter and, when fullStop is set, adds "." unless the text
    // already ends in ".", "!" or "?". A combining mark after the stop still counts, but the
    // single ellipsis character does not.
    void sentenceCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fullStop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("adds stop") << " see you " << true << "See you.";
        QTest::newRow("keeps question") << "why?" << true << "Why?";
        QTest::newRow("no stop wanted") << "if so" << false << "If so";
        QTest::newRow("empty") << "  " << true << "";
        QTest::newRow("accented stop counts") << "done.\u0301" << true << "Done.\u0301";
        QTest::newRow("ellipsis character is no stop") << "well\u2026" << true << "Well\u2026.";
    }
    void sentenceCase() {
        QFETCH(QString, text);
        QFETCH(bool, fullStop);
        QFETCH(QString, expected);
        QCOMPARE(RulesSmartVoiceProvider::sentenceCase(text, fullStop), expected);
    }

    // The rows show one pass: white space is trimmed, the listed marks at each end are stripped,
    // and white space is trimmed again. So "- . tea . -" keeps its inner dots, and input with
    // nothing left becomes std::nullopt.
    void cleanCapture_data() {
        QTest::addColumn<OptionalText>("capture");
        QTest::addColumn<OptionalText>("cleaned");
        QTest::newRow("missing") << OptionalText() << OptionalText();
        QTest::newRow("marks and spaces") << OptionalText(" \u201CHello,\u201D ") << OptionalText("Hello");
        QTest::newRow("all ten marks") << OptionalText(".!?,:;-\"\u201C\u201D x \u201D\u201C\"-;:,?!.")
                                       << OptionalText("x");
        QTest::newRow("space between marks") << OptionalText("- . tea . -") << OptionalText(". tea .");
        QTest::newRow("only marks") << OptionalText(" :, - ") << OptionalText();
        QTest::newRow("inner marks kept") << OptionalText("rock-n-roll, baby!") << OptionalText("rock-n-roll, baby");
        QTest::newRow("other quotes kept") << OptionalText("\u2018tea\u2019") << OptionalText("\u2018tea\u2019");
        QTest::newRow("empty") << OptionalText("") << OptionalText();
    }
    void cleanCapture() {
        QFETCH(OptionalText, capture);
        QFETCH(OptionalText, cleaned);
        QCOMPARE(::cleanCapture(capture), cleaned);
    }

    // A plain name is trimmed and capitalised; text containing "@" comes back untouched, spaces
    // included.
    void formatRecipient() {
        QCOMPARE(RulesSmartVoiceProvider::formatRecipient(" sarah "), QStringLiteral("Sarah"));
        QCOMPARE(RulesSmartVoiceProvider::formatRecipient(" ann@x.org "), QStringLiteral(" ann@x.org "));
    }

    // Returns group 0 followed by each capture group, with std::nullopt for a group that took no
    // part, here the optional (x).
    void captureGroupMarksAbsentGroups() {
        const QRegularExpression expression("(a)(x)?(b)");
        const QList<OptionalText> groups = RulesSmartVoiceProvider::captureGroup(expression.match("ab"));
        QCOMPARE(groups, (QList<OptionalText>{QString("ab"), QString("a"), std::nullopt, QString("b")}));
    }
};

QTEST_GUILESS_MAIN(tst_SmartVoice)
#include "tst_SmartVoice.moc"
