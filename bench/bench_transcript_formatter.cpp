// Formatting a one-hour meeting transcript (about 9,000 words, 55 KB) must stay well under 200 ms on one core, and
// so must two hours of a recogniser's output, which has no punctuation at all (one sentence of some 18,000 words).
#include "dictation/TranscriptFormatter.h"

#include <QRegularExpression>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace {

// A small deterministic generator: the same transcript on every machine and run.
class Sequence {
public:
    // Any seed is accepted, and the same seed always gives the same sequence, which is what keeps
    // each transcript identical from run to run.
    explicit Sequence(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next() {
        // The multiply and add wrap modulo 2^64 because the state is unsigned. Shifting by 33
        // keeps only the top 31 bits, so each result is below 2^31.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    // N is deduced from the array's type, so next() % N always indexes inside it, whatever the
    // pool's length.
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) { return items[next() % N]; }
    // For example, chance(12) is true when next() % 100 falls in 0 through 11, about 12 draws in
    // 100.
    bool chance(unsigned percent) { return next() % 100 < percent; }

private:
    // Each call to next() advances this once, so the order of pick and chance calls fixes the
    // generated text.
    std::uint64_t m_state;
};

const char* const kSubjects[] = {"we",
                                 "the team",
                                 "marketing",
                                 "our vendor",
                                 "the new hire",
                                 "I",
                                 "everyone",
                                 "legal",
                                 "the customer",
                                 "Priya",
                                 "the backend",
                                 "you",
                                 "the infrastructure group",
                                 "procurement",
                                 "the analytics consultants"};
const char* const kVerbs[] = {"should reschedule",    "need to review",      "can ship",          "will update",
                              "have to double-check", "want to test",        "could postpone",    "must finalise",
                              "might delay",          "plan to consolidate", "ought to document", "are prioritising"};
const char* const kObjects[] = {"the launch plan",           "the pricing page",         "the onboarding documentation",
                                "the quarterly report",      "the release notes",        "the database migration",
                                "the design review",         "the support backlog",      "the contract negotiation",
                                "the mobile build",          "the recruitment pipeline", "the roadmap presentation",
                                "the infrastructure budget", "the accessibility audit"};
const char* const kTails[] = {
    "before Friday", "by the end of the sprint", "after the demo",  "once legal signs off",  "if the tests pass",
    "next week",     "during the offsite",       "with the vendor", "for the board meeting", "without more budget"};
const char* const kNumbers[] = {"two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "twelve"};
const char* const kUnits[] = {"people", "laptops", "tickets", "days", "slides", "bugs", "meetings", "hours"};
const char* const kFillers[] = {"um, ", "uh ", "umm ", "erm, "};
// Asides are whole chunks with digits, a time, a decimal and their own end marks, and meeting uses
// them in place of a sentence.
const char* const kAsides[] = {"It costs 1,000 dollars a month.",
                               "The call is at 10:30 tomorrow.",
                               "That sounds good to me.",
                               "Can you share your screen?",
                               "Let me check the numbers again.",
                               "I think we covered that last time!",
                               "Revenue grew 4.5 percent this quarter.",
                               "Okay, moving on."};
// Spoken commands are appended after a chunk by the one-hour shape, each as a sentence of its own.
const char* const kCommands[] = {"New paragraph.",       "Question mark.",     "New line.", "Scratch that.",
                                 "Quote that sentence.", "Exclamation point.", "Period."};

// Each pick and chance draws from the shared sequence, so reordering the steps here changes every
// transcript that follows.
QString sentence(Sequence& random) {
    QString s;
    // About 12 sentences in 100 open with a filler.
    if (random.chance(12))
        s += QString::fromLatin1(random.pick(kFillers));
    // Values 3, 4 and 5 all fall to the default, so the plain form is about half of all sentences.
    switch (random.next() % 6) {
    case 0:
        s += QStringLiteral("%1 %2 and %3 %4 for %5")
                 .arg(QString::fromLatin1(random.pick(kSubjects)), QString::fromLatin1(random.pick(kNumbers)),
                      QString::fromLatin1(random.pick(kNumbers)), QString::fromLatin1(random.pick(kUnits)),
                      QString::fromLatin1(random.pick(kObjects)));
        // This is prepended after any filler was added, so a case-0 sentence reads "We need um,
        // ...", with the filler inside.
        s.prepend(QStringLiteral("We need "));
        break;
    case 1:
        // "comma" stays a spoken word here, left for the formatter to turn into a mark.
        s += QStringLiteral("%1 %2 %3 comma %4")
                 .arg(QString::fromLatin1(random.pick(kSubjects)), QString::fromLatin1(random.pick(kVerbs)),
                      QString::fromLatin1(random.pick(kObjects)), QString::fromLatin1(random.pick(kTails)));
        break;
    case 2:
        // This mixes number words, a hyphenated number, a spoken dash and spoken parentheses in
        // one sentence.
        s += QStringLiteral("about twenty one or twenty-two %1 dash maybe more open paren %2 close paren")
                 .arg(QString::fromLatin1(random.pick(kUnits)), QString::fromLatin1(random.pick(kTails)));
        break;
    default:
        s += QStringLiteral("%1 %2 %3 %4")
                 .arg(QString::fromLatin1(random.pick(kSubjects)), QString::fromLatin1(random.pick(kVerbs)),
                      QString::fromLatin1(random.pick(kObjects)), QString::fromLatin1(random.pick(kTails)));
        break;
    }
    // About 30 sentences in 100 get a trailing clause.
    if (random.chance(30))
        s += QStringLiteral(", and then we can talk about %1").arg(QString::fromLatin1(random.pick(kObjects)));
    // s is never empty here, since every case appends text. The capital lands on "We", on a
    // filler, or on the subject.
    s[0] = s[0].toUpper();
    s += random.chance(15) ? QStringLiteral("?") : QStringLiteral(".");
    return s;
}

qsizetype wordCount(const QString& text) {
    // The static pattern is compiled once. SkipEmptyParts keeps leading or doubled whitespace from
    // counting, so "Okay, moving on." counts 3.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts).size();
}

// Sentences and asides of a made-up meeting until it has `words` words; `shape` may change each chunk first.
QString meeting(std::uint64_t seed, int words, const std::function<void(Sequence&, QString&)>& shape) {
    Sequence random(seed);
    QString text;
    int count = 0;
    // The loop stops at the first chunk that reaches the target, so the text can pass `words` by
    // up to one chunk.
    while (count < words) {
        QString chunk = random.chance(10) ? QString::fromLatin1(random.pick(kAsides)) : sentence(random);
        // shape runs before counting, so words it adds, such as a spoken command, count toward the
        // total.
        shape(random, chunk);
        count += int(wordCount(chunk));
        // Chunks are joined with no separator, so the shape must supply the space or line end
        // between them.
        text += chunk;
    }
    return text;
}

QString oneHourTranscript() {
    // About 6 chunks in 100 get a spoken command, and about 8 in 100 end with a line break instead
    // of a space.
    return meeting(20260101, 9000, [](Sequence& random, QString& chunk) {
        if (random.chance(6))
            chunk += QLatin1Char(' ') + QString::fromLatin1(random.pick(kCommands));
        chunk += random.chance(8) ? QStringLiteral("\n") : QStringLiteral(" ");
    });
}

const QString& transcript() {
    // The text is built once, on the first call, so generating it is never timed, and both
    // one-hour benchmarks share it.
    static const QString text = oneHourTranscript();
    return text;
}

// Formats the whole text once per iteration and reports its size.
void formatEachIteration(benchmark::State& state, const QString& text, bool smart) {
    // Only this loop is timed.
    for (auto _ : state) {
        FormattedTranscript result = formatTranscript(text, smart);
        // This keeps the otherwise unused result from being optimised away.
        benchmark::DoNotOptimize(result);
    }
    // These counters are computed after the loop, so word splitting and UTF-8 encoding stay out of
    // the timing.
    state.counters["words"] = static_cast<double>(wordCount(text));
    state.counters["kB"] = static_cast<double>(text.toUtf8().size()) / 1000.0;
    // The reported rate is in UTF-8 bytes per second, the encoded size times the iteration count.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.toUtf8().size());
}

void BM_FormatOneHourSmart(benchmark::State& state) {
    formatEachIteration(state, transcript(), true);
}
BENCHMARK(BM_FormatOneHourSmart)->Unit(benchmark::kMillisecond);

void BM_FormatOneHourPlain(benchmark::State& state) {
    formatEachIteration(state, transcript(), false);
}
BENCHMARK(BM_FormatOneHourPlain)->Unit(benchmark::kMillisecond);

// What the recogniser delivers for a two-hour meeting: about 18,000 words without a sentence mark or line end.
QString twoHoursUnpunctuated() {
    return meeting(20260202, 18000, [](Sequence&, QString& chunk) {
        // Removing every sentence mark also drops decimal points, so "Revenue grew 4.5 percent"
        // becomes "revenue grew 45 percent". Commas in fillers and asides remain.
        chunk.remove(QRegularExpression(QStringLiteral("[.?!]")));
        // Lowercasing removes every capital, so the formatter gets no sentence start to lean on.
        // The space restores the gap between chunks.
        chunk = chunk.toLower() + QLatin1Char(' ');
    });
}

void BM_FormatTwoHoursUnpunctuated(benchmark::State& state) {
    // The static builds the text once, keeping generation out of every timed run.
    static const QString text = twoHoursUnpunctuated();
    formatEachIteration(state, text, true);
}
BENCHMARK(BM_FormatTwoHoursUnpunctuated)->Unit(benchmark::kMillisecond);

// 600 KB of spoken punctuation: every second stretch is a command that edits the end of the text so far.
void BM_FormatSpokenMarks600KB(benchmark::State& state) {
    // 600000 / 15 gives 40,000 copies of the 15-character stretch, 600,000 characters in all.
    static const QString text = QStringLiteral("hello. period. ").repeated(600000 / 15);
    formatEachIteration(state, text, true);
}
BENCHMARK(BM_FormatSpokenMarks600KB)->Unit(benchmark::kMillisecond);

void BM_FormatDictation(benchmark::State& state) {
    // The text is short enough that per-call cost dominates, so timing is reported in
    // microseconds.
    const QString text = QStringLiteral("Um, we need two laptops and three monitors by Friday comma right? "
                                        "Question mark.");
    for (auto _ : state) {
        FormattedTranscript result = formatTranscript(text, true);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FormatDictation)->Unit(benchmark::kMicrosecond);

// Compiled rules are kept per thread: the first dictation on a fresh pool thread pays for compiling them all.
void BM_FormatDictationOnFreshThread(benchmark::State& state) {
    const QString text = QStringLiteral("Um, we need two laptops and three monitors by Friday comma right? "
                                        "Question mark.");
    for (auto _ : state) {
        // Thread creation and join fall inside the timed loop, so they are part of each
        // measurement along with the first compile on that thread.
        std::thread worker([&text] {
            FormattedTranscript result = formatTranscript(text, true);
            benchmark::DoNotOptimize(result);
        });
        worker.join();
    }
}
BENCHMARK(BM_FormatDictationOnFreshThread)->Unit(benchmark::kMillisecond);

} // namespace

// This supplies main, which reads the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
