#include "platform/linux/DecoderTurns.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

using platform::linux_::DecoderTurns;
using platform::linux_::HeardWords;
using platform::linux_::LongSpeechCut;
using platform::linux_::MeanPrior;
using platform::linux_::SpokenUtterance;
using platform::linux_::UtteranceDecoder;
using Clock = DecoderTurns::Clock;
using namespace Qt::StringLiterals;

namespace {

// Frames of four values: a negative energy (so the mean is zero and the decoder sees the frames as they are), the
// frame's index in its utterance, the utterance's tag, and 1 where a word is spoken (0 in silence).
constexpr int ceps = 4;

struct Log {
    int misuses = 0;
    int abandoned = 0;
    int made = 0;
    // Set while the turns run a round's calls through their caller; utterances ended meanwhile are counted.
    bool inRound = false;
    int endedInRound = 0;
    // The first frame of every pass over an utterance, normalised, as the decoder was given it.
    std::vector<std::vector<float>> passStarts;
    // The first value (the energy) of every frame of every pass, normalised, in the order passes began.
    std::vector<std::vector<float>> passEnergies;
};

// Hears what it is fed and answers it as words: "<tag>:<first frame>-<last frame>/<frames>", placed from the first
// frame of a word to the last (no words when it heard no frame of one), and counts every call made out of order.
class FakeDecoder final : public UtteranceDecoder {
public:
    explicit FakeDecoder(Log& log) : m_log(log) {}

    void begin() override {
        m_log.misuses += m_open ? 1 : 0;
        m_open = true;
        m_frames.clear();
        m_log.passEnergies.emplace_back();
        m_pass = m_log.passEnergies.size() - 1;
    }
    void feed(const float* frames, size_t count) override {
        m_log.misuses += m_open ? 0 : 1;
        if (m_frames.empty() && count > 0)
            m_log.passStarts.emplace_back(frames, frames + ceps);
        for (size_t f = 0; f < count; ++f) {
            m_frames.push_back({int(frames[f * ceps + 1]), int(frames[f * ceps + 2]), frames[f * ceps + 3] > 0});
            m_log.passEnergies[m_pass].push_back(frames[f * ceps]);
        }
    }
    HeardWords words() override {
        m_log.misuses += m_open ? 0 : 1;
        return heard();
    }
    HeardWords end() override {
        m_log.misuses += m_open ? 0 : 1;
        m_log.endedInRound += m_log.inRound ? 1 : 0;
        m_open = false;
        return heard();
    }
    void abandon() override {
        m_log.misuses += m_open ? 0 : 1;
        m_open = false;
        ++m_log.abandoned;
    }

private:
    // Frames out of order, or of two utterances, are heard as "broken".
    HeardWords heard() const {
        const auto first = std::find_if(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.word; });
        if (first == m_frames.end())
            return {};
        const auto last = std::find_if(m_frames.rbegin(), m_frames.rend(), [](const Frame& f) { return f.word; });
        HeardWords heard{QString(), size_t(first - m_frames.begin()), size_t(m_frames.rend() - last)};
        for (size_t i = 1; i < m_frames.size(); ++i) {
            if (m_frames[i].index != m_frames[i - 1].index + 1 || m_frames[i].tag != m_frames[0].tag) {
                heard.words = QStringLiteral("broken");
                return heard;
            }
        }
        heard.words = QStringLiteral("%1:%2-%3/%4")
                          .arg(m_frames.front().tag)
                          .arg(m_frames.front().index)
                          .arg(m_frames.back().index)
                          .arg(m_frames.size());
        return heard;
    }

    struct Frame {
        int index;
        int tag;
        bool word;
    };
    Log& m_log;
    size_t m_pass = 0;
    bool m_open = false;
    std::vector<Frame> m_frames;
};

struct Heard {
    QStringList hypotheses;
    QStringList utterances;
    // The pause the listener was told with each utterance, and with the last hypothesis, in whole frames.
    QList<int> pauses;
    int hypothesisPause = -1;
};

int inFrames(double seconds) {
    return int(std::lround(seconds * DecoderTurns::framesPerSecond));
}

// A stream as its front end fills it.
struct FakeSide {
    DecoderTurns::Side side;
    Heard heard;
    int nextTag;
    // Frames of the stream's audio so far, kept or not.
    size_t audioFrames = 0;

    explicit FakeSide(int firstTag, bool preferred = false) : nextTag(firstTag) {
        side.hypotheses = true;
        side.preferred = preferred;
        side.onHypothesis = [this](const QString& words, double pause) {
            heard.hypotheses.append(words);
            heard.hypothesisPause = inFrames(pause);
        };
        side.onUtterance = [this](const QString& words, double pause) {
            heard.utterances.append(words);
            heard.pauses.append(inFrames(pause));
        };
    }

    // Frames of the utterance being spoken (a new one when the last is complete): words, or silence kept with them.
    void speak(int frames, Clock::time_point now, bool words = true) {
        if (side.utterances.empty() || side.utterances.back().complete) {
            side.utterances.emplace_back();
            side.utterances.back().ceps = ceps;
            side.utterances.back().firstFrame = audioFrames;
            ++nextTag;
        }
        SpokenUtterance& u = side.utterances.back();
        const int first = int(u.frameCount());
        for (int f = first; f < first + frames; ++f)
            u.frames.insert(u.frames.end(), {-1.0f, float(f), float(nextTag - 1), words ? 1.0f : 0.0f});
        audioFrames += size_t(frames);
        side.lastAudio = now;
    }
    void pause() { side.utterances.back().complete = true; }
    // Silence the front end drops between utterances.
    void dropSilence(int frames) {
        if (!side.utterances.empty())
            pause();
        audioFrames += size_t(frames);
    }
};

std::unique_ptr<DecoderTurns> makeTurns(Log& log, size_t most) {
    return std::make_unique<DecoderTurns>(
        std::make_unique<FakeDecoder>(log),
        [&log] {
            ++log.made;
            return std::make_unique<FakeDecoder>(log);
        },
        most);
}

void runOut(DecoderTurns& turns, Clock::time_point now) {
    for (int i = 0; i < 10000 && turns.step(now); ++i) {
    }
}

} // namespace

class tst_DecoderTurns : public QObject {
    Q_OBJECT

private slots:
    void sidesSpeakingAtOnceEachHaveADecoder();
    void pastTheLastDecoderASideWaitsForAnUtterancesEnd_data();
    void pastTheLastDecoderASideWaitsForAnUtterancesEnd();
    void aDictationIsServedBeforeWaitingNotes();
    void aStalledSideGivesItsDecoderUpAndIsHeardAgainFromItsStart();
    void aRemovedSideIsClosedUnheard();
    void everyUtteranceIsHeardWholeWhateverTheTiming_data();
    void everyUtteranceIsHeardWholeWhateverTheTiming();
    void randomTurnsKeepTheDecodersInOrder_data();
    void randomTurnsKeepTheDecodersInOrder();
    void thePauseRunsFromTheLastWordHeardToTheFirstWord_data();
    void thePauseRunsFromTheLastWordHeardToTheFirstWord();
    void anUtteranceIsDecodedAgainWithTheMeanOfMoreOfIt_data();
    void anUtteranceIsDecodedAgainWithTheMeanOfMoreOfIt();
    void theTextStaysWhileAPassCatchesUp_data();
    void theTextStaysWhileAPassCatchesUp();
    void theTextKeepsUpWhileASecondDecoderIsMade();
    void aWaitingSideComesBeforeAPassCatchingUp();
    void aTurnOfTheRequestMakesNoSecondSetOfDecoders_data();
    void aTurnOfTheRequestMakesNoSecondSetOfDecoders();
    void theDecodersOfEverySideHearTheirFramesAtOnce();
    void aFrameDecodedInOnePassIsNormalisedByTheFramesUpToIt_data();
    void aFrameDecodedInOnePassIsNormalisedByTheFramesUpToIt();
    void meansOfSpeechHeardAsItIsSpokenAreDrawnTowardsTheModelsOwn_data();
    void meansOfSpeechHeardAsItIsSpokenAreDrawnTowardsTheModelsOwn();
    void longSpeechEndsAtAPauseOnceItIsLong_data();
    void longSpeechEndsAtAPauseOnceItIsLong();
};

void tst_DecoderTurns::sidesSpeakingAtOnceEachHaveADecoder() {
    Log log;
    auto turns = makeTurns(log, 3);
    FakeSide a(100), b(200);
    turns->add(&a.side);
    turns->add(&b.side);
    const auto now = Clock::now();
    // Both past the frames of their means: each shows words at the first step.
    a.speak(DecoderTurns::meanFrames + 10, now);
    b.speak(DecoderTurns::meanFrames + 10, now);
    QVERIFY(turns->step(now));
    QCOMPARE(a.heard.hypotheses, QStringList{QStringLiteral("100:0-24/25")});
    QCOMPARE(b.heard.hypotheses, QStringList{QStringLiteral("200:0-24/25")});
    QCOMPARE(turns->decoderCount(), size_t(2));
    a.pause();
    b.pause();
    runOut(*turns, now);
    const int frames = int(DecoderTurns::meanFrames) + 10;
    QCOMPARE(a.heard.utterances, QStringList{QStringLiteral("100:0-%1/%2").arg(frames - 1).arg(frames)});
    QCOMPARE(b.heard.utterances, QStringList{QStringLiteral("200:0-%1/%2").arg(frames - 1).arg(frames)});
    QCOMPARE(log.misuses, 0);
    // Once the meeting is over, one decoder is kept.
    turns->remove(&a.side);
    turns->remove(&b.side);
    turns->step(now);
    QCOMPARE(turns->decoderCount(), size_t(1));
}

void tst_DecoderTurns::pastTheLastDecoderASideWaitsForAnUtterancesEnd_data() {
    QTest::addColumn<int>("waitingFrames");
    QTest::addColumn<bool>("waitingComplete");
    QTest::newRow("a short complete utterance") << 40 << true;
    QTest::newRow("a long one still being spoken") << 600 << false;
}

void tst_DecoderTurns::pastTheLastDecoderASideWaitsForAnUtterancesEnd() {
    QFETCH(int, waitingFrames);
    QFETCH(bool, waitingComplete);
    Log log;
    auto turns = makeTurns(log, 1);
    FakeSide a(100), b(200);
    turns->add(&a.side);
    turns->add(&b.side);
    const auto now = Clock::now();
    a.speak(DecoderTurns::meanFrames, now);
    turns->step(now);
    b.speak(waitingFrames, now);
    if (waitingComplete)
        b.pause();
    // The speaker of the decoded side goes on; the other waits with its audio kept.
    for (int i = 0; i < 40; ++i) {
        a.speak(25, now);
        turns->step(now);
    }
    QVERIFY(b.heard.hypotheses.isEmpty());
    QVERIFY(turns->holds(&a.side));
    QCOMPARE(b.side.utterances.front().frameCount(), size_t(waitingFrames));
    a.pause();
    runOut(*turns, now);
    const int frames = int(DecoderTurns::meanFrames) + 40 * 25;
    QCOMPARE(a.heard.utterances, QStringList{QStringLiteral("100:0-%1/%2").arg(frames - 1).arg(frames)});
    // The waiting side's utterance is heard from its first frame.
    QVERIFY(!b.heard.hypotheses.isEmpty());
    QVERIFY(b.heard.hypotheses.front().startsWith(QStringLiteral("200:0-")));
    if (waitingComplete)
        QCOMPARE(b.heard.utterances, QStringList{QStringLiteral("200:0-39/40")});
    QCOMPARE(turns->decoderCount(), size_t(1));
    QCOMPARE(log.made, 0);
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::aDictationIsServedBeforeWaitingNotes() {
    Log log;
    auto turns = makeTurns(log, 1);
    FakeSide busy(100), note(200), dictation(300, true);
    turns->add(&busy.side);
    turns->add(&note.side);
    turns->add(&dictation.side);
    const auto now = Clock::now();
    busy.speak(50, now);
    busy.pause();
    note.speak(50, now);
    note.pause();
    turns->step(now);
    dictation.speak(50, now);
    dictation.pause();
    // The note waited longer, yet the dictation is heard first.
    for (int i = 0; i < 100 && dictation.heard.utterances.isEmpty(); ++i)
        turns->step(now);
    QCOMPARE(dictation.heard.utterances, QStringList{QStringLiteral("300:0-49/50")});
    QVERIFY(note.heard.hypotheses.isEmpty());
    runOut(*turns, now);
    QCOMPARE(busy.heard.utterances, QStringList{QStringLiteral("100:0-49/50")});
    QCOMPARE(note.heard.utterances, QStringList{QStringLiteral("200:0-49/50")});
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::aStalledSideGivesItsDecoderUpAndIsHeardAgainFromItsStart() {
    Log log;
    auto turns = makeTurns(log, 1);
    FakeSide stalled(100), other(200);
    turns->add(&stalled.side);
    turns->add(&other.side);
    const auto start = Clock::now();
    stalled.speak(DecoderTurns::meanFrames + 50, start);
    runOut(*turns, start);
    QVERIFY(turns->holds(&stalled.side));
    other.speak(60, start);
    other.pause();
    // Its audio stops in the middle of the utterance while the other waits.
    const auto later = start + DecoderTurns::stallLimit + std::chrono::milliseconds(100);
    runOut(*turns, later);
    QCOMPARE(other.heard.utterances, QStringList{QStringLiteral("200:0-59/60")});
    QCOMPARE(log.abandoned, 1);
    // Its audio comes back: the utterance is decoded again from its first frame, none lost.
    stalled.speak(30, later);
    stalled.pause();
    runOut(*turns, later);
    const int frames = int(DecoderTurns::meanFrames) + 50 + 30;
    QCOMPARE(stalled.heard.utterances, QStringList{QStringLiteral("100:0-%1/%2").arg(frames - 1).arg(frames)});
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::aRemovedSideIsClosedUnheard() {
    Log log;
    auto turns = makeTurns(log, 1);
    FakeSide gone(100), next(200);
    turns->add(&gone.side);
    turns->add(&next.side);
    const auto now = Clock::now();
    gone.speak(DecoderTurns::meanFrames + 50, now);
    next.speak(40, now);
    next.pause();
    turns->step(now);
    QVERIFY(turns->holds(&gone.side));
    turns->remove(&gone.side);
    runOut(*turns, now);
    QVERIFY(gone.heard.utterances.isEmpty());
    QCOMPARE(log.abandoned, 1);
    QCOMPARE(next.heard.utterances, QStringList{QStringLiteral("200:0-39/40")});
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::everyUtteranceIsHeardWholeWhateverTheTiming_data() {
    QTest::addColumn<size_t>("decoders");
    QTest::addColumn<int>("framesPerTurn");
    QTest::newRow("a decoder each, audio in small pieces") << size_t(3) << 3;
    QTest::newRow("one decoder, audio in small pieces") << size_t(1) << 3;
    QTest::newRow("one decoder, audio in large pieces") << size_t(1) << 170;
    QTest::newRow("two decoders, pieces of a step") << size_t(2) << 25;
}

void tst_DecoderTurns::everyUtteranceIsHeardWholeWhateverTheTiming() {
    QFETCH(size_t, decoders);
    QFETCH(int, framesPerTurn);
    Log log;
    auto turns = makeTurns(log, decoders);
    std::vector<std::unique_ptr<FakeSide>> sides;
    for (int s = 0; s < 3; ++s) {
        sides.push_back(std::make_unique<FakeSide>(100 * (s + 1), s == 2));
        turns->add(&sides.back()->side);
    }
    // Utterances of many lengths, each side its own, fed a piece at a time between the steps.
    const std::vector<int> lengths{1, 6, 7, 24, 25, 26, 149, 150, 151, 400};
    std::vector<QStringList> expected(sides.size());
    const auto now = Clock::now();
    for (size_t s = 0; s < sides.size(); ++s) {
        for (size_t i = 0; i < lengths.size(); ++i) {
            const int length = lengths[(i + s * 3) % lengths.size()];
            expected[s].append(QStringLiteral("%1:0-%2/%3").arg(sides[s]->nextTag).arg(length - 1).arg(length));
            for (int said = 0; said < length; said += framesPerTurn) {
                sides[s]->speak(std::min(framesPerTurn, length - said), now);
                turns->step(now);
            }
            sides[s]->pause();
        }
    }
    runOut(*turns, now);
    for (size_t s = 0; s < sides.size(); ++s)
        QCOMPARE(sides[s]->heard.utterances, expected[s]);
    QCOMPARE(log.misuses, 0);
    QVERIFY(turns->decoderCount() <= decoders);
}

void tst_DecoderTurns::randomTurnsKeepTheDecodersInOrder_data() {
    QTest::addColumn<size_t>("decoders");
    QTest::newRow("one decoder") << size_t(1);
    QTest::newRow("second decoders for passes begun again") << size_t(4);
}

void tst_DecoderTurns::randomTurnsKeepTheDecodersInOrder() {
    QFETCH(size_t, decoders);
    Log log;
    auto turns = makeTurns(log, decoders);
    turns->forceRandomTurns(7);
    FakeSide a(100), b(200);
    turns->add(&a.side);
    turns->add(&b.side);
    const auto now = Clock::now();
    for (int i = 0; i < 20; ++i) {
        for (FakeSide* side : {&a, &b}) {
            side->speak(170, now);
            turns->step(now);
            side->dropSilence(100);
        }
    }
    runOut(*turns, now);
    // Ended at random frames, every piece is still heard whole and in order: no frame twice, none lost; and a piece
    // is placed where it lies in its stream, so the pauses are the silences between the utterances spoken.
    int frames = 0;
    for (const FakeSide* side : {&a, &b}) {
        QVERIFY(!side->heard.utterances.isEmpty());
        for (const QString& words : side->heard.utterances) {
            QVERIFY2(!words.isEmpty() && words != QStringLiteral("broken"),
                     qPrintable(side->heard.utterances.join(QLatin1Char(' '))));
            frames += words.section(QLatin1Char('/'), 1).toInt();
        }
        QVERIFY(side->heard.utterances.size() > 20);
        QCOMPARE(std::accumulate(side->heard.pauses.begin(), side->heard.pauses.end(), 0), 19 * 100);
    }
    QCOMPARE(frames, 2 * 20 * 170);
    QVERIFY(log.abandoned > 0);
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::thePauseRunsFromTheLastWordHeardToTheFirstWord_data() {
    // The stream's audio, piece by piece: "w<n>" frames of words, "s<n>" frames of silence kept in the utterance,
    // "-<n>" frames of silence dropped between utterances (which ends the one spoken), "|" an utterance's end.
    QTest::addColumn<QString>("audio");
    QTest::addColumn<size_t>("decoders");
    QTest::addColumn<QList<int>>("pauses");
    QTest::newRow("the first, from the start of the audio") << "-30 s20 w50" << size_t(1) << QList<int>{50};
    QTest::newRow("silence kept after and before the words, and dropped")
        << "w50 s10 -120 s5 w40" << size_t(1) << QList<int>{0, 135};
    QTest::newRow("back to back") << "w50 | w40 | s3 w30" << size_t(1) << QList<int>{0, 0, 3};
    QTest::newRow("an utterance without words is part of the silence")
        << "w50 -50 s30 -50 w40" << size_t(1) << QList<int>{0, 130};
    QTest::newRow("a long wait for a decoder changes nothing")
        << "w200 s20 -100 s10 w300 -250 w30" << size_t(1) << QList<int>{0, 130, 250};
    QTest::newRow("a decoder each") << "w200 s20 -100 s10 w300 -250 w30" << size_t(2) << QList<int>{0, 130, 250};
}

void tst_DecoderTurns::thePauseRunsFromTheLastWordHeardToTheFirstWord() {
    QFETCH(QString, audio);
    QFETCH(size_t, decoders);
    QFETCH(QList<int>, pauses);
    Log log;
    auto turns = makeTurns(log, decoders);
    // Another stream talks all along, so that a side with one decoder waits for its turns.
    FakeSide side(100), other(200);
    turns->add(&side.side);
    turns->add(&other.side);
    const auto now = Clock::now();
    for (const QString& piece : audio.split(QLatin1Char(' '))) {
        other.speak(60, now);
        if (piece == QLatin1String("|"))
            side.pause();
        else if (piece.startsWith(QLatin1Char('-')))
            side.dropSilence(piece.mid(1).toInt());
        else
            side.speak(piece.mid(1).toInt(), now, piece.startsWith(QLatin1Char('w')));
        turns->step(now);
    }
    side.pause();
    other.pause();
    runOut(*turns, now);
    QCOMPARE(side.heard.pauses, pauses);
    // While the last utterance was spoken, its words were placed the same.
    QCOMPARE(side.heard.hypothesisPause, pauses.last());
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::anUtteranceIsDecodedAgainWithTheMeanOfMoreOfIt_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("framesPerTurn");
    QTest::addColumn<QList<int>>("means");
    QTest::addColumn<bool>("onePass");
    const int first = int(DecoderTurns::meanFrames);
    const int last = int(DecoderTurns::largestMean);
    const int once = int(DecoderTurns::onePassMean);
    QTest::newRow("shorter than the first mean: all of it") << first - 10 << 5 << QList<int>{first - 10} << false;
    QTest::newRow("just the first mean") << first << 5 << QList<int>{first} << false;
    QTest::newRow("twice the first mean, less a frame") << 2 * first - 1 << 5 << QList<int>{first} << false;
    QTest::newRow("twice the first mean") << 2 * first << 5 << QList<int>{first, 2 * first} << false;
    QTest::newRow("far longer: the mean doubles up to its largest") << 3 * last << 7 << [&] {
        QList<int> means;
        for (int m = first; m <= last; m *= 2)
            means.append(m);
        return means;
    }() << false;
    QTest::newRow("heard whole when its turn comes: one pass")
        << 3 * first << 3 * first << QList<int>{2 * first} << false;
    QTest::newRow("ended in the piece that doubles it")
        << 2 * first + 3 << first + 3 << QList<int>{first, 2 * first} << false;
    QTest::newRow("one pass: the mean of its first frames, never again") << 3 * last << 7 << QList<int>{once} << true;
    QTest::newRow("one pass, shorter than its mean") << once - 10 << 5 << QList<int>{once - 10} << true;
}

void tst_DecoderTurns::anUtteranceIsDecodedAgainWithTheMeanOfMoreOfIt() {
    QFETCH(int, frames);
    QFETCH(int, framesPerTurn);
    QFETCH(QList<int>, means);
    QFETCH(bool, onePass);
    Log log;
    auto turns = makeTurns(log, 1);
    FakeSide side(100);
    side.side.onePass = onePass;
    turns->add(&side.side);
    const auto now = Clock::now();
    for (int said = 0; said < frames; said += framesPerTurn) {
        side.speak(std::min(framesPerTurn, frames - said), now);
        if (said + framesPerTurn >= frames)
            side.pause();
        // Frames whose energy is their place in the utterance: the mean of the first n has the energy (n - 1) / 2.
        SpokenUtterance& u = side.side.utterances.back();
        for (size_t f = 0; f < u.frameCount(); ++f)
            u.frames[f * ceps] = float(f);
        turns->step(now);
    }
    runOut(*turns, now);
    // Every pass starts from the utterance's first frame (energy 0), less the mean of the frames it was taken over.
    QList<int> passMeans;
    for (const std::vector<float>& start : log.passStarts)
        passMeans.append(int(std::lround(1 - 2 * start[0])));
    QCOMPARE(passMeans, means);
    QCOMPARE(log.abandoned, int(means.size()) - 1);
    QCOMPARE(log.misuses, 0);
}

namespace {

// The last frame the words show, from "<tag>:<first>-<last>/<frames>"; -1 without words.
int lastShownFrame(const QStringList& hypotheses) {
    if (hypotheses.isEmpty())
        return -1;
    return hypotheses.last().section(QLatin1Char('-'), 1).section(QLatin1Char('/'), 0, 0).toInt();
}

} // namespace

void tst_DecoderTurns::theTextStaysWhileAPassCatchesUp_data() {
    QTest::addColumn<size_t>("decoders");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("keepsUp");
    QTest::addColumn<bool>("endsCatchingUp");
    const int longest = int(DecoderTurns::largestMean) * 2 + 20;
    // With a second decoder the pass being replaced goes on showing words; with one, the text waits.
    QTest::newRow("a second decoder") << size_t(2) << longest << true << false;
    QTest::newRow("one decoder") << size_t(1) << longest << false << false;
    // Its pass given up once the utterance is complete ends only after the final words are out.
    QTest::newRow("a second decoder, the utterance ending while a pass catches up")
        << size_t(2) << int(DecoderTurns::meanFrames) * 8 + 20 << true << true;
}

void tst_DecoderTurns::theTextStaysWhileAPassCatchesUp() {
    QFETCH(size_t, decoders);
    QFETCH(int, frames);
    QFETCH(bool, keepsUp);
    QFETCH(bool, endsCatchingUp);
    Log log;
    auto turns = makeTurns(log, decoders);
    FakeSide side(100);
    int abandonedAtTheEnd = -1;
    const auto listener = side.side.onUtterance;
    side.side.onUtterance = [&](const QString& words, double pause) {
        abandonedAtTheEnd = log.abandoned;
        listener(words, pause);
    };
    turns->add(&side.side);
    const auto now = Clock::now();
    // How far the shown words were behind the speaker, at worst, once the first were shown.
    int worstLag = 0;
    // A piece of audio a step: the pass catching up gains on the speaker, as a decoder faster than speech does.
    for (int said = 10; said <= frames; said += 10) {
        side.speak(10, now);
        turns->step(now);
        if (said > int(DecoderTurns::meanFrames))
            worstLag = std::max(worstLag, said - 1 - lastShownFrame(side.heard.hypotheses));
    }
    if (keepsUp)
        QVERIFY2(worstLag <= int(DecoderTurns::framesPerStep), qPrintable(QString::number(worstLag)));
    else
        QVERIFY2(worstLag > 4 * int(DecoderTurns::framesPerStep), qPrintable(QString::number(worstLag)));
    side.pause();
    runOut(*turns, now);
    // Words shown never go back to fewer frames, though the utterance was decoded again from its start.
    QVERIFY(log.abandoned > 0);
    int shownUpTo = -1;
    for (const QString& words : side.heard.hypotheses) {
        QVERIFY2(words.startsWith(QStringLiteral("100:0-")), qPrintable(words));
        const int last = words.section(QLatin1Char('-'), 1).section(QLatin1Char('/'), 0, 0).toInt();
        QVERIFY2(last > shownUpTo, qPrintable(side.heard.hypotheses.join(QLatin1Char(' '))));
        shownUpTo = last;
    }
    // Nor are any lost or heard twice at the end: the final words are the last pass's, over the whole utterance.
    QCOMPARE(side.heard.utterances, QStringList{QStringLiteral("100:0-%1/%2").arg(frames - 1).arg(frames)});
    QCOMPARE(log.passStarts.size(), size_t(log.abandoned + 1));
    QCOMPARE(abandonedAtTheEnd, log.abandoned - (endsCatchingUp ? 1 : 0));
    QCOMPARE(log.made, int(decoders) - 1);
    QCOMPARE(log.misuses, 0);
    // The second decoder is kept for the side's next utterances, and let go with it.
    QCOMPARE(turns->decoderCount(), decoders);
    turns->remove(&side.side);
    turns->step(now);
    QCOMPARE(turns->decoderCount(), size_t(1));
}

void tst_DecoderTurns::theTextKeepsUpWhileASecondDecoderIsMade() {
    Log log;
    // The decoder asked for is being made until the speaker has said this much.
    const int madeAt = 200;
    int said = 0;
    DecoderTurns turns(
        std::make_unique<FakeDecoder>(log),
        [&]() -> std::unique_ptr<UtteranceDecoder> {
            if (said <= madeAt)
                return nullptr;
            ++log.made;
            return std::make_unique<FakeDecoder>(log);
        },
        2);
    FakeSide side(100);
    turns.add(&side.side);
    const auto now = Clock::now();
    const int frames = 2 * madeAt;
    int worstLag = 0;
    size_t passesBeforeMade = 0;
    for (said = 10; said <= frames; said += 10) {
        side.speak(10, now);
        turns.step(now);
        if (said > int(DecoderTurns::meanFrames))
            worstLag = std::max(worstLag, said - 1 - lastShownFrame(side.heard.hypotheses));
        if (said <= madeAt)
            passesBeforeMade = log.passStarts.size();
    }
    // The first pass went on showing words rather than begin again alone; once the decoder came, the utterance was
    // begun again on it while the first pass kept showing them.
    QVERIFY2(worstLag <= int(DecoderTurns::framesPerStep), qPrintable(QString::number(worstLag)));
    QCOMPARE(passesBeforeMade, size_t(1));
    QVERIFY(log.passStarts.size() > 1);
    side.pause();
    runOut(turns, now);
    QCOMPARE(side.heard.utterances, QStringList{QStringLiteral("100:0-%1/%2").arg(frames - 1).arg(frames)});
    QCOMPARE(log.made, 1);
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::aWaitingSideComesBeforeAPassCatchingUp() {
    Log log;
    auto turns = makeTurns(log, 2);
    FakeSide note(100), other(200);
    turns->add(&note.side);
    turns->add(&other.side);
    const auto now = Clock::now();
    // The note's utterance doubles: it is decoded again on the second decoder.
    note.speak(int(DecoderTurns::meanFrames), now);
    turns->step(now);
    note.speak(int(DecoderTurns::meanFrames) + 10, now);
    turns->step(now);
    QCOMPARE(log.made, 1);
    // The other side speaks: it has the second decoder at once, and the note's new pass goes on alone.
    other.speak(int(DecoderTurns::meanFrames) + 10, now);
    turns->step(now);
    QCOMPARE(other.heard.hypotheses, QStringList{QStringLiteral("200:0-24/25")});
    QCOMPARE(log.made, 1);
    const int noteShown = lastShownFrame(note.heard.hypotheses);
    note.pause();
    other.pause();
    runOut(*turns, now);
    QVERIFY(lastShownFrame(note.heard.hypotheses) >= noteShown);
    const int frames = 2 * int(DecoderTurns::meanFrames) + 10;
    QCOMPARE(note.heard.utterances, QStringList{QStringLiteral("100:0-%1/%2").arg(frames - 1).arg(frames)});
    QCOMPARE(other.heard.utterances,
             QStringList{
                 QStringLiteral("200:0-%1/%2").arg(DecoderTurns::meanFrames + 9).arg(DecoderTurns::meanFrames + 10)});
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::aTurnOfTheRequestMakesNoSecondSetOfDecoders_data() {
    QTest::addColumn<int>("sides");
    QTest::addColumn<size_t>("decoders");
    // A voice note has its decoder and a second for its passes begun again; a meeting's two sides have one each and
    // share the second.
    QTest::newRow("voice note") << 1 << size_t(2);
    QTest::newRow("meeting") << 2 << size_t(3);
}

void tst_DecoderTurns::aTurnOfTheRequestMakesNoSecondSetOfDecoders() {
    QFETCH(int, sides);
    QFETCH(size_t, decoders);
    Log log;
    auto turns = makeTurns(log, 4);
    const auto now = Clock::now();
    std::vector<std::unique_ptr<FakeSide>> before;
    std::vector<std::unique_ptr<FakeSide>> after;
    for (int i = 0; i < sides; ++i) {
        before.push_back(std::make_unique<FakeSide>(100 * (i + 1)));
        after.push_back(std::make_unique<FakeSide>(100 * (i + 1) + 50));
        turns->add(&before.back()->side);
    }
    size_t held = 0;
    size_t finished = 0;
    // Long enough for every utterance to be decoded again several times.
    const int frames = int(DecoderTurns::meanFrames) * 8 + 5;
    const auto speak = [&](std::vector<std::unique_ptr<FakeSide>>& speaking) {
        for (int said = 0; said < frames; said += 5) {
            for (auto& s : speaking)
                s->speak(5, now);
            turns->step(now);
            held = std::max(held, turns->decoderCount());
            // A request whose audio has ended and been decoded is finished, as the model finishes it.
            for (auto& s : before) {
                if (s->side.ended && s->side.utterances.empty() && !turns->holds(&s->side)) {
                    turns->remove(&s->side);
                    s->side.ended = false;
                    ++finished;
                }
            }
        }
    };
    speak(before);
    QCOMPARE(held, decoders);
    // The turn: each request's audio ends in the middle of its speaker's utterance, and the next request of its side
    // hears what follows.
    for (int i = 0; i < sides; ++i) {
        before[size_t(i)]->pause();
        before[size_t(i)]->side.ended = true;
        turns->add(&after[size_t(i)]->side);
    }
    speak(after);
    for (auto& s : after)
        s->pause();
    runOut(*turns, now);
    QCOMPARE(finished, size_t(sides));
    QCOMPARE(held, decoders);
    // Nothing was lost to the decoders being short: every utterance was heard whole.
    for (int i = 0; i < sides; ++i) {
        const auto whole = [frames](int tag) {
            return QStringList{QStringLiteral("%1:0-%2/%3").arg(tag).arg(frames - 1).arg(frames)};
        };
        QCOMPARE(before[size_t(i)]->heard.utterances, whole(100 * (i + 1)));
        QCOMPARE(after[size_t(i)]->heard.utterances, whole(100 * (i + 1) + 50));
    }
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::aFrameDecodedInOnePassIsNormalisedByTheFramesUpToIt_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("framesPerTurn");
    QTest::addColumn<bool>("stalls");
    const int first = int(DecoderTurns::onePassMean);
    const int frames = 2 * first + 37;
    QTest::newRow("a frame at a time") << frames << 1 << false;
    QTest::newRow("in pieces of 7") << frames << 7 << false;
    QTest::newRow("in pieces of a step") << frames << int(DecoderTurns::framesPerStep) << false;
    QTest::newRow("in pieces longer than the first mean") << frames << first + 20 << false;
    QTest::newRow("whole when its turn comes") << frames << frames << false;
    QTest::newRow("shorter than the first mean") << first - 10 << 7 << false;
    QTest::newRow("cut while stalled, heard again from its start") << frames << 25 << true;
}

void tst_DecoderTurns::aFrameDecodedInOnePassIsNormalisedByTheFramesUpToIt() {
    QFETCH(int, frames);
    QFETCH(int, framesPerTurn);
    QFETCH(bool, stalls);
    // Energies that vary, some below zero: frames without energy count in no mean.
    const auto energy = [](int f) { return f % 6 == 4 ? -2.0f : float((f * 37) % 101) / 4; };
    Log log;
    auto turns = makeTurns(log, 1);
    FakeSide side(100), other(200);
    side.side.onePass = true;
    turns->add(&side.side);
    turns->add(&other.side);
    const auto start = Clock::now();
    auto now = start;
    const auto speak = [&](int count) {
        side.speak(count, now);
        SpokenUtterance& u = side.side.utterances.back();
        for (size_t f = 0; f < u.frameCount(); ++f)
            u.frames[f * ceps] = energy(int(f));
    };
    const int beforeStall = stalls ? frames - 30 : frames;
    for (int said = 0; said < beforeStall; said += framesPerTurn) {
        speak(std::min(framesPerTurn, beforeStall - said));
        if (!stalls && said + framesPerTurn >= frames)
            side.pause();
        turns->step(now);
    }
    runOut(*turns, now);
    if (stalls) {
        // Its audio stops while another side waits for the only decoder; it comes back and the utterance ends.
        QVERIFY(turns->holds(&side.side));
        other.speak(60, now);
        other.pause();
        now = start + DecoderTurns::stallLimit + std::chrono::milliseconds(100);
        runOut(*turns, now);
        QCOMPARE(log.abandoned, 1);
        speak(30);
        side.pause();
    }
    runOut(*turns, now);
    // (Its words are none: the frames' word marks are normalised away.)
    QVERIFY(side.side.utterances.empty());
    // The last pass over the whole utterance: every frame once, less the mean of the voiced frames among the first
    // max(f + 1, onePassMean) of them.
    const auto last = std::find_if(log.passEnergies.rbegin(), log.passEnergies.rend(),
                                   [&](const std::vector<float>& pass) { return pass.size() == size_t(frames); });
    QVERIFY(last != log.passEnergies.rend());
    const int first = int(DecoderTurns::onePassMean);
    for (int f = 0; f < frames; ++f) {
        double sum = 0;
        int voiced = 0;
        for (int g = 0; g < std::min(std::max(f + 1, first), frames); ++g) {
            if (energy(g) >= 0) {
                sum += energy(g);
                ++voiced;
            }
        }
        const double expected = energy(f) - sum / voiced;
        if (std::abs((*last)[size_t(f)] - expected) > 1e-3)
            QFAIL(qPrintable(
                QStringLiteral("frame %1 was fed as %2, not %3").arg(f).arg((*last)[size_t(f)]).arg(expected)));
    }
    QCOMPARE(log.misuses, 0);
}

void tst_DecoderTurns::meansOfSpeechHeardAsItIsSpokenAreDrawnTowardsTheModelsOwn_data() {
    QTest::addColumn<bool>("onePass");
    QTest::addColumn<bool>("whole");
    // The frames the first pass's mean is taken over.
    QTest::addColumn<int>("meanOver");
    // How far the model's mean lies from the one heard, over the values drawn.
    QTest::addColumn<double>("distance");
    // "full", "partly" or "none".
    QTest::addColumn<QString>("drawn");
    const int frames = int(DecoderTurns::onePassMean) + 50;
    const int once = int(DecoderTurns::onePassMean);
    const int first = int(DecoderTurns::meanFrames);
    const double near = MeanPrior::near / 2;
    const double between = (MeanPrior::near + MeanPrior::far) / 2;
    const double far = MeanPrior::far * 1.5;
    QTest::newRow("a dictation near the model's channel") << true << false << once << near << u"full"_s;
    QTest::newRow("a dictation through another channel") << true << false << once << far << u"none"_s;
    QTest::newRow("a voice note near the model's channel") << false << false << first << near << u"full"_s;
    QTest::newRow("a voice note a little beyond") << false << false << first << between << u"partly"_s;
    QTest::newRow("a voice note through another channel") << false << false << first << far << u"none"_s;
    QTest::newRow("a finished file, whole") << false << true << frames << near << u"none"_s;
}

void tst_DecoderTurns::meansOfSpeechHeardAsItIsSpokenAreDrawnTowardsTheModelsOwn() {
    QFETCH(bool, onePass);
    QFETCH(bool, whole);
    QFETCH(int, meanOver);
    QFETCH(double, distance);
    QFETCH(QString, drawn);
    const int frames = int(DecoderTurns::onePassMean) + 50;
    // Some frames without energy, which count in no mean.
    const auto energy = [](int f) { return f % 5 == 3 ? -1.0f : float(f % 9); };
    // The sums of the values of the voiced frames the first pass's mean is taken over (as FakeSide speaks them).
    std::vector<double> sums(ceps, 0.0);
    int voiced = 0;
    for (int f = 0; f < meanOver; ++f) {
        if (energy(f) < 0)
            continue;
        const float values[ceps] = {energy(f), float(f), 100.0f, 1.0f};
        for (int c = 0; c < ceps; ++c)
            sums[size_t(c)] += values[c];
        ++voiced;
    }
    // The model's mean lies `distance` from the one heard (over the values after the energy); its energy is never
    // used, the level of a recording being its own.
    std::vector<float> prior{1000.0f, 0.0f, 0.0f, 0.0f};
    const double offset[ceps] = {0.0, 0.48 * distance, 0.6 * distance, -0.64 * distance};
    for (int c = 1; c < ceps; ++c)
        prior[size_t(c)] = float(sums[size_t(c)] / voiced + offset[c]);

    Log log;
    auto turns = makeTurns(log, 1);
    turns->setMeanPrior(prior);
    FakeSide side(100);
    side.side.onePass = onePass;
    side.side.wholeUtterances = whole;
    turns->add(&side.side);
    const auto now = Clock::now();
    for (int said = 0; said < frames; said += int(DecoderTurns::framesPerStep)) {
        side.speak(int(DecoderTurns::framesPerStep), now);
        SpokenUtterance& u = side.side.utterances.back();
        for (size_t f = 0; f < u.frameCount(); ++f)
            u.frames[f * ceps] = energy(int(f));
        if (said + int(DecoderTurns::framesPerStep) >= frames)
            side.pause();
        turns->step(now);
    }
    runOut(*turns, now);
    QVERIFY(!log.passStarts.empty());
    // The first frame (index 0, the utterance's tag, a word) as the first pass was given it, against what it is with
    // the mean heard alone and with it drawn in full.
    const float first[ceps] = {energy(0), 0.0f, 100.0f, 1.0f};
    for (int c = 0; c < ceps; ++c) {
        const double k = c > 0 ? DecoderTurns::priorFrames : 0.0;
        const double own = first[c] - sums[size_t(c)] / voiced;
        const double full = first[c] - (sums[size_t(c)] + k * prior[size_t(c)]) / (voiced + k);
        const double fed = log.passStarts.front()[size_t(c)];
        const QString message =
            QStringLiteral("value %1 was fed as %2 (undrawn %3, drawn in full %4)").arg(c).arg(fed).arg(own).arg(full);
        if (drawn == u"full"_s)
            QVERIFY2(std::abs(fed - full) < 1e-3, qPrintable(message));
        else if (drawn == u"none"_s || c == 0)
            QVERIFY2(std::abs(fed - own) < 1e-3, qPrintable(message));
        else
            QVERIFY2((fed - own) * (full - fed) > 0 && std::abs(fed - own) > 1e-3 && std::abs(fed - full) > 1e-3,
                     qPrintable(message));
    }
    QCOMPARE(log.misuses, 0);
}

// Runs of frames as (count, energy); speech at 10, a quiet spot at 5 (more than the quiet level below the mean).
using EnergyRuns = QList<QPair<int, float>>;

void tst_DecoderTurns::longSpeechEndsAtAPauseOnceItIsLong_data() {
    QTest::addColumn<EnergyRuns>("runs");
    // The frame after which the utterance ends, counted from 1; 0 when it goes on.
    QTest::addColumn<int>("endsAfter");
    const int longest = int(LongSpeechCut::longest);
    const int quiet = int(LongSpeechCut::quietFrames);
    QTest::newRow("short speech with pauses goes on")
        << EnergyRuns{{300, 10.0f}, {quiet * 3, 5.0f}, {longest - 400, 10.0f}} << 0;
    QTest::newRow("a pause past the longest ends it after its quiet frames")
        << EnergyRuns{{longest + 50, 10.0f}, {quiet * 3, 5.0f}, {100, 10.0f}} << longest + 50 + quiet;
    QTest::newRow("a pause under way at the longest ends it once its quiet frames are heard")
        << EnergyRuns{{longest - 5, 10.0f}, {quiet * 3, 5.0f}} << longest - 5 + quiet;
    QTest::newRow("a quiet spot shorter than a pause does not")
        << EnergyRuns{{longest + 50, 10.0f}, {quiet - 1, 5.0f}, {100, 10.0f}} << 0;
    QTest::newRow("a level only a little below the mean is no pause")
        << EnergyRuns{{longest + 50, 10.0f}, {quiet * 3, 10.0f - LongSpeechCut::quietLevel / 2}, {100, 10.0f}} << 0;
    QTest::newRow("speech without a pause ends at the forced length")
        << EnergyRuns{{int(LongSpeechCut::forced) + 100, 10.0f}} << int(LongSpeechCut::forced);
}

void tst_DecoderTurns::longSpeechEndsAtAPauseOnceItIsLong() {
    QFETCH(EnergyRuns, runs);
    QFETCH(int, endsAfter);
    LongSpeechCut cut;
    const auto endOf = [&cut, &runs] {
        int heard = 0;
        for (const auto& [count, energy] : runs) {
            for (int i = 0; i < count; ++i) {
                ++heard;
                if (cut.heard(energy))
                    return heard;
            }
        }
        return 0;
    };
    QCOMPARE(endOf(), endsAfter);
    // The next utterance is measured on its own: the same speech ends it at the same frame.
    cut.reset();
    QCOMPARE(endOf(), endsAfter);
}

QTEST_GUILESS_MAIN(tst_DecoderTurns)
#include "tst_DecoderTurns.moc"

void tst_DecoderTurns::theDecodersOfEverySideHearTheirFramesAtOnce() {
    Log log;
    auto turns = makeTurns(log, 4);
    std::vector<size_t> rounds;
    turns->setTogether([&log, &rounds](const std::vector<std::function<void()>>& calls) {
        rounds.push_back(calls.size());
        // Each call touches only its own decoder and frames, so any order gives the same words.
        log.inRound = true;
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            (*call)();
        log.inRound = false;
    });
    FakeSide a(100), b(200);
    turns->add(&a.side);
    turns->add(&b.side);
    const auto now = Clock::now();
    const int first = int(DecoderTurns::meanFrames) + 10;
    for (FakeSide* side : {&a, &b})
        side->speak(first, now);
    turns->step(now);
    // Both utterances grow to twice their first mean: the first is begun again on the decoder the sides share while
    // the pass it replaces goes on, three decoders in one round (the other is begun again once that one is free).
    for (FakeSide* side : {&a, &b})
        side->speak(first, now);
    turns->step(now);
    QCOMPARE(turns->decoderCount(), size_t(3));
    QVERIFY2(!rounds.empty() && *std::max_element(rounds.begin(), rounds.end()) == 3,
             qPrintable(QStringLiteral("calls a round: %1").arg(rounds.empty() ? 0 : rounds.back())));
    // Once the first has caught up, the other is begun again on the shared decoder and catches up in turn; then both
    // speakers say a little more and stop at once.
    for (int i = 0; i < 20; ++i)
        turns->step(now);
    const int more = 10;
    for (FakeSide* side : {&a, &b}) {
        side->speak(more, now);
        side->pause();
    }
    runOut(*turns, now);
    QCOMPARE(turns->decoderCount(), size_t(3));
    const auto whole = [first](int tag) {
        return QStringLiteral("%1:0-%2/%3").arg(tag).arg(2 * first + more - 1).arg(2 * first + more);
    };
    QCOMPARE(a.heard.utterances, QStringList{whole(100)});
    QCOMPARE(b.heard.utterances, QStringList{whole(200)});
    // The sides' utterances, ending in the same round, are ended there, each beside the other.
    QCOMPARE(log.endedInRound, 2);
    QCOMPARE(log.misuses, 0);
}
