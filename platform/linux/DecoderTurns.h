#pragma once

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::linux_ {

// Words a decoder heard in an utterance, and where it placed them: the frames where the first word begins and where
// the last one ends (the frame after its last), counted from the utterance's first frame; both 0 without words.
struct HeardWords {
    QString words;
    size_t firstWordStart = 0;
    size_t lastWordEnd = 0;
};

// What the turns need of a decoder: one utterance at a time, features in, words out.
class UtteranceDecoder {
public:
    virtual ~UtteranceDecoder() = default;
    virtual void begin() = 0;
    // `count` frames of normalised features.
    virtual void feed(const float* frames, size_t count) = 0;
    // The words heard so far in the open utterance.
    virtual HeardWords words() = 0;
    // Ends the open utterance and answers its words.
    virtual HeardWords end() = 0;
    // Ends the open utterance; its words are not wanted.
    virtual void abandon() = 0;
};

// What the model takes an utterance's mean to be before it hears any of it (its initial mean). A mean over the first
// second or two of speech partly reflects what was said; counted as `frames` voiced frames more, the prior steadies
// it, and weighs less the more of the utterance the mean has heard. Every value is drawn towards it but the first, the
// frame's energy, which follows the level of the recording rather than the voice.
//
// The initial mean is that of the channels the model was trained on. Speech that came another way (a telephone's
// band, a broadcast's) has a mean far from it whatever was said, and drawn towards it, every frame is normalised as if
// the channel were the model's own. So the prior weighs in full only while the mean heard lies within `near` of it
// (the distance over the values it draws, in the features' own units), less and less beyond, and not at all past
// `far`. The means of the 48 recordings of real voices lie within 46 of it, also with pink noise mixed in, 20 dB
// quieter or clipped (bench/speech_kinds.sh), so those are drawn in full as before; through a telephone's or radio's
// band most lie past 64 (medians 70 to 81), a room's reverberation up to 55. Through a telephone's band, a dictation
// left 55.8 % of words wrong against 61.8 % drawn in full (a finished file 55.9 %), a voice note 54.9 against 62.8 %;
// through 300 to 3,400 Hz a dictation 68.4 against 74.7 %, through a radio's band 47.2 against 54.0 %.
struct MeanPrior {
    std::vector<float> mean;
    double frames = 0;
    static constexpr double near = 48;
    static constexpr double far = 64;

    // Writes the mean of `voiced` frames whose values add up to `sums` to `out`, drawn towards the prior.
    void draw(const double* sums, size_t voiced, float* out, size_t count) const {
        const size_t values = std::min(count, mean.size());
        double squares = 0;
        for (size_t i = 1; voiced > 0 && i < values; ++i) {
            const double off = sums[i] / double(voiced) - double(mean[i]);
            squares += off * off;
        }
        const double weight = frames * std::clamp((far - std::sqrt(squares)) / (far - near), 0.0, 1.0);
        for (size_t i = 1; i < values; ++i)
            out[i] = float((sums[i] + weight * double(mean[i])) / (double(voiced) + weight));
    }
};

// One utterance of a stream, as its front end cut it out of the audio.
struct SpokenUtterance {
    int ceps = 0;
    // Where its first frame lies in the stream's audio, in frames from the start.
    size_t firstFrame = 0;
    // `ceps` values a frame; those before `fed` are with the decoder that holds the utterance.
    std::vector<float> frames;
    size_t fed = 0;
    bool complete = false;
    // Set when decoding begins, over the first `meanOver` frames; the same for every frame of a pass. A pass begun
    // on fewer frames than the utterance comes to have is decoded again from its first frame with a later mean. (A
    // side decoded in one pass normalises each frame by runningMean() instead.)
    std::optional<std::vector<float>> mean;
    size_t meanOver = 0;
    // How far an earlier pass had decoded: a pass begun again on the same decoder shows nothing until it has caught
    // up with it.
    size_t heardUpTo = 0;
    bool shownWords = false;
    // runningMean()'s sums: of the voiced frames among the first `summed`.
    std::vector<double> runningSum;
    size_t runningVoiced = 0;
    size_t summed = 0;

    size_t frameCount() const { return ceps > 0 ? frames.size() / size_t(ceps) : 0; }
    size_t waiting() const { return frameCount() - fed; }
    // The mean of the first `limit` frames, leaving out frames without energy, as the model's own batch
    // normalisation does; with a `prior` (see MeanPrior), drawn towards it.
    void fixMean(size_t limit, const MeanPrior* prior = nullptr);
    // Writes to `mean` the mean of the first `limit` frames (or of all there are, if fewer), counted as fixMean()
    // does. Called with limits that grow, it adds only the frames it has not seen.
    void runningMean(size_t limit, float* mean, const MeanPrior* prior = nullptr);
    // Decoding starts over from the first frame; what the earlier pass heard stays shown until this one catches up.
    void restart() {
        heardUpTo = std::max(heardUpTo, fed);
        fed = 0;
    }
};

// Where speech that the front end heard without a pause is cut into utterances of their own, for a stream whose
// utterances are decoded again as they grow (a voice note, a meeting's side). Ending an utterance decodes all of it
// once more (the library's second pass, then its best path), so the wait for its last words grows with its length:
// about 0.35 ms a frame here, 1.1 to 1.3 s for 30 s of speech, 3.5 to 4 s for 100 s, which a note stopped or lost in
// the middle of long speech waits before its words are stored. Past `longest` frames an utterance ends after the next
// `quietFrames` frames in a row whose energy lies `quietLevel` below its mean so far (a breath, the gap between two
// phrases), or at `forced` frames without one (music the front end takes for speech).
//
// `longest` is twice the largest mean an utterance is decoded with, so what comes before a cut keeps the mean it
// would have had uncut; only the words around the cut can change, as the language model begins a sentence after it.
// Over the 48 recordings of real voices joined into long speech (three sets of 667 words: in groups with their
// silences, shuffled with their silences, shuffled with every pause shortened to 0.2 s), 33.7, 34.6 and 38.2 % of
// words were wrong uncut, 33.4, 35.1 and 37.8 % cut past 19.2 s. Cut past 8 s, the first two left 33.6 and 35.7 %,
// but the recordings on their own lost 3 points (34.6 against 31.6 %: an utterance of 8 to 16 s took its final words
// from the mean of fewer frames); past 6 s, 36.6 and 38.8 %; past 8 s at the first quiet frame (often the stop of a
// consonant inside a word), 37.0 % of the first. No recording alone is long enough to be cut.
class LongSpeechCut {
public:
    static constexpr size_t longest = 1920;
    static constexpr size_t quietFrames = 10;
    static constexpr float quietLevel = 1.5f;
    static constexpr size_t forced = 2 * longest;

    // The open utterance's next frame has this energy (its first cepstral value); answers whether the utterance
    // ends after it.
    bool heard(float energy) {
        const bool quiet = m_frames > 0 && double(energy) < m_sum / double(m_frames) - double(quietLevel);
        m_sum += double(energy);
        ++m_frames;
        m_quiet = quiet ? m_quiet + 1 : 0;
        return (m_frames >= longest && m_quiet >= quietFrames) || m_frames >= forced;
    }
    // A new utterance begins.
    void reset() { *this = {}; }

private:
    double m_sum = 0;
    size_t m_frames = 0;
    size_t m_quiet = 0;
};

// Which stream's speech each decoder hears. Every utterance is decoded whole by one decoder, from its first frame
// to its last: a decoder is handed to another stream only where an utterance ends, so no words are lost to a cut.
// Streams that speak at once each get a decoder of their own (made when needed, up to `mostDecoders`); past that a
// stream waits for the next utterance's end with its audio kept, and catches up faster than it is spoken. A decoder
// is let go only where a stream's audio has stopped in the middle of an utterance while others wait; that utterance
// is decoded again from its start at its next turn.
//
// An utterance decoded again as it grows (see `meanFrames`) is decoded again on a second decoder when one is free:
// the pass it replaces goes on hearing the new frames and showing its words until the new pass has caught up with
// it, so the shown text keeps up with the speaker. While the second decoder is still being made, the pass goes on as
// it is and begins again once it comes. A stream waiting for a decoder takes that second one first; the new pass then
// goes on alone on the stream's decoder and shows nothing until it has caught up.
//
// A decoder costs about 80 MB, so the streams share as few as serve them: one for each stream still being heard, and
// one more that the streams decoded again share for their passes begun again (within `mostDecoders`); those are kept
// idle between utterances, so none is made mid-sentence. A stream whose audio has ended (a turn of the recognition
// request, a note stopped) finishes on the decoder it holds, and the one that follows it takes the spare, so a turn
// never makes a second set. While another stream's pass catching up holds the spare, a pass is begun again later (it
// goes on showing words meanwhile); its final pass has the same mean either way, so the words do not change.
//
// Runs on the decoding thread only; the sides are its caller's, and stay valid until removed.
class DecoderTurns {
public:
    using Clock = std::chrono::steady_clock;

    struct Side {
        // Set by the caller.
        // Deliver the words of the utterance being decoded as they change.
        bool hypotheses = false;
        // Served before the others when decoders are short (a dictation, whose speaker waits for the text).
        bool preferred = false;
        // Decode an utterance only once it is complete (a finished file), normalised by all its frames.
        bool wholeUtterances = false;
        // Decode each utterance in one pass, never again, each frame normalised by the mean of the frames up to it
        // (see `onePassMean`): a dictation, whose text is wanted the moment the key goes up (a pass begun again late in
        // the utterance would have all of it to catch up then).
        bool onePass = false;
        // Its audio has ended: it only finishes the utterances it has (a turn of the recognition request, a note
        // stopped), and no decoder is kept or made for it beyond the one it holds.
        bool ended = false;
        // The stream's utterances, oldest first; its front end appends frames and marks them complete.
        std::deque<SpokenUtterance> utterances;
        Clock::time_point lastAudio = Clock::now();
        // `pause` is the silence in seconds before the utterance's first word, as below, as far as it is decoded.
        std::function<void(const QString& words, double pause)> onHypothesis;
        // An utterance ended with these words (never empty unless hypotheses were shown, which they then replace).
        // `pause` is the silence in seconds from the end of the last word of the side's last utterance that had
        // words (from the start of its audio for the first) to this one's first word, as the decoder placed them.
        // An utterance without words is part of the silence.
        std::function<void(const QString& words, double pause)> onUtterance;

        // Whether its first utterance can be decoded: it can be normalised and has frames or its end. An utterance
        // whose audio stopped before the frames of its mean came in is normalised by what it has.
        bool decodable(Clock::time_point now) const;
        // Its first utterance waits for the frames of its mean.
        bool gathering() const { return !utterances.empty() && !utterances.front().mean; }

    private:
        friend class DecoderTurns;
        UtteranceDecoder* decoder = nullptr;
        std::optional<Clock::time_point> readySince;
        // The pass being replaced, while the one begun again on `decoder` catches up with it: it hears the new
        // frames, normalised by its own mean, and its words are the ones shown.
        struct EarlierPass {
            UtteranceDecoder* decoder = nullptr;
            std::vector<float> mean;
            size_t fed = 0;
        };
        std::optional<EarlierPass> earlier;
        // Passes no longer wanted once the utterance is complete, given up only after its final words are out (so that
        // their end does not compete with the final pass for a processor).
        std::vector<UtteranceDecoder*> parked;
        QString lastHypothesis;
        // The frame of the side's audio where the last word it heard ended.
        size_t wordsEnd = 0;
    };

    using Factory = std::function<std::unique_ptr<UtteranceDecoder>()>;

    // Frames handed to a decoder at a time; between two steps the caller takes every stream's new audio.
    static constexpr size_t framesPerStep = 25;
    // Frames of features a second of audio makes (one every 10 ms).
    static constexpr int framesPerSecond = 100;
    // An utterance still being spoken is decoded from its first 0.3 s on, normalised by the mean of those frames (an
    // utterance shorter than that by all its frames), so that its words show early. Each time it has grown to twice
    // the frames of its mean it is decoded again from its first frame, normalised by the mean of twice as many, up to
    // `largestMean`: its final words come from a mean of at least half of it (or of its first 9.6 s), which is close
    // to the whole utterance's. The mean is taken over a fixed number of frames, never over "all so far", so the
    // words do not depend on when a turn came or how the audio was cut into pieces. The passes given up before the
    // last hear fewer frames than twice the last one's mean, so an utterance costs two to three times the decoding of
    // one pass; a restarted pass shows no words until it has caught up with the one it replaced.
    static constexpr size_t meanFrames = 30;
    static constexpr size_t largestMean = 960;
    // A side decoded in one pass starts on an utterance once it has this many frames (or its end), and normalises
    // frame f by the mean of the voiced frames among its first max(f + 1, onePassMean): the first frames by the mean
    // of the first 1.75 s, each later one by the mean of all frames up to it. The mean depends only on the frame's
    // place, so the words depend only on the frames. Over the 48 recordings of real voices, live dictation (noise
    // subtraction on) left 34.3 % of words wrong, against 35.8 % with the mean of the first 1.5 s for every frame and
    // no noise subtraction; a running mean from 1.5 s 34.9 %, from 1 s 35.4 %, from 0.5 s 36.0 %, from 0.3 s 37.2 %,
    // and from 2, 2.5 and 3 s 34.6, 33.9 and 32.5 %. The later the first mean, the more of the utterance is left to
    // catch up with when the key goes up: for a 3.3 s sentence, what was left to decode after the key took 277 and
    // 334 ms (a median of 11 dictations, at a load of 9.5) from 2 and 2.5 s, against 132 to 219 ms with the first
    // 1.5 s's mean for every frame (load 6 to 15); from 1.75 s it took as long as that (medians of seven batches each,
    // run in turn at load 4.5 to 9: 142 against 146 ms).
    static constexpr size_t onePassMean = 175;
    // A stream whose audio stops in the middle of an utterance for this long is taken as stalled.
    static constexpr auto stallLimit = std::chrono::seconds(2);

    // `first` is a decoder already made (may be null); `make` makes more.
    DecoderTurns(std::unique_ptr<UtteranceDecoder> first, Factory make, size_t mostDecoders);
    ~DecoderTurns();

    void add(Side* side);
    // The side's open utterance is closed unheard; nothing more is said to it.
    void remove(Side* side);

    // One round: decoders go to the sides whose turn it is, and each decoder is given its utterance's next frames;
    // listeners are called from here. Answers whether anything was decoded or ended.
    bool step(Clock::time_point now);

    // Whether a side holds a decoder (is in the middle of an utterance).
    bool holds(const Side* side) const { return side->decoder != nullptr; }
    // Whether a side without a decoder has something to decode or gathers the frames of a mean, so that decisions
    // depending on time must be looked at again soon.
    bool anyoneWaiting(Clock::time_point now) const;
    size_t decoderCount() const { return m_decoders.size(); }
    // Utterances ended so far, of every side.
    size_t utterancesEnded() const { return m_utterancesEnded; }
    // The decoders worth having: one a side still being heard, and one more shared by those decoded again (within the
    // most); none is made past it.
    size_t decodersKept() const;
    // A side whose utterances are decoded again as they grow (neither whole nor in one pass).
    static bool decodedAgain(const Side& side) { return !side.wholeUtterances && !side.onePass; }

    // Runs every call and returns once all are done; given, the decoders of every side are fed through it each round
    // (each its own frames, on threads of the caller's), else one after the other. The calls touch nothing but their
    // own decoder and frames.
    using Together = std::function<void(const std::vector<std::function<void()>>& calls)>;
    void setTogether(Together together) { m_together = std::move(together); }

    // Utterances decoded while they are spoken (not whole) are normalised by means drawn towards `mean`, the model's
    // initial mean, as if it were `priorFrames` frames more, while they lie near it (see MeanPrior). Over the 48
    // recordings of real voices a dictation left 33.1 % of words wrong with it against 34.3 % without, a voice note and
    // a meeting's side 31.6 against 33.9 %, with no group of 50 words or more worse than before (most better: read
    // books, commands); counted as 50 or 200 frames, 33.9 and 34.0 % for a dictation, 32.7 and 32.4 % for a voice note
    // (150: 33.7 % for a dictation); the energy drawn too, 35.8 % for a dictation. A finished file, normalised by the
    // mean of its whole utterance, left 31.6 % with it (300 frames: 31.9 %) against 30.7 % without, so it has none.
    void setMeanPrior(std::vector<float> mean) { m_prior = MeanPrior{std::move(mean), priorFrames}; }
    static constexpr double priorFrames = 100;

    // Measurement only: at random frames, hand a decoder over or end an utterance there, so that turns and
    // utterances of every length and timing reach the decoders. Zero leaves it off.
    void forceRandomTurns(unsigned seed) { m_random = seed; }

private:
    struct Held {
        std::unique_ptr<UtteranceDecoder> decoder;
        Side* side = nullptr;
    };

    Held* freeDecoder();
    // The decoder is free for any side.
    void letGo(const UtteranceDecoder* decoder);
    // Begins the side's utterance again from its first frame with the mean of `basis` frames, on a second decoder
    // when one is free (the pass it replaces goes on showing words) or else on its own; while one is being made, not
    // yet.
    void beginAgain(Side& side, size_t basis);
    // Lets the pass being replaced go; the side's text then waits for the new pass to reach what it showed.
    void dropEarlier(Side& side, bool park = false);
    void abandonParked(Side& side);
    // Another side's pass catching up, or one left to give up, holds a decoder that will soon be free.
    bool spareComesFree(const Side& side) const;
    // Gives the side's hypotheses to its listener when they changed.
    void showWords(Side& side, UtteranceDecoder& decoder);
    // Hands `count` of the utterance's frames from `from` on to the decoder, less `mean`.
    static void feedFrames(UtteranceDecoder& decoder, const SpokenUtterance& u, size_t from, size_t count,
                           const std::vector<float>& mean, std::vector<float>& normalised);
    // The same for a side decoded in one pass, from the next frame it has not heard: each frame less the mean of the
    // frames up to it.
    static void feedOnePass(UtteranceDecoder& decoder, SpokenUtterance& u, size_t count, const MeanPrior* prior,
                            std::vector<float>& mean, std::vector<float>& normalised);
    void startTurn(Side& side, Held& held);
    // The silence before the first word of `heard` in the side's first utterance, in seconds.
    static double pauseBefore(const Side& side, const HeardWords& heard);
    // `ended`: the words of the side's decoder, ended already.
    void endUtterance(Side& side, std::optional<HeardWords> ended = {});
    // Lets the side's decoder go in the middle of its utterance; the utterance starts again at its next turn.
    void cutTurn(Side& side);
    // What a side's decoders hear in one round: `count` frames for its pass, `ahead` for the pass it replaces.
    struct Feeding {
        Side* side = nullptr;
        size_t count = 0;
        size_t ahead = 0;
        // The utterance's last frames are among `count`; its decoder is then ended with them, into `ended`.
        bool endsHere = false;
        std::optional<HeardWords> ended;
        std::vector<float> normalised;
        std::vector<float> normalisedEarlier;
        std::vector<float> mean;
    };
    // Decides what the side's decoders hear this round; false when its turn was cut instead (random turns only).
    bool plan(Side& side, Feeding& feeding);
    void feedAll(std::vector<Feeding>& feedings);
    // After the frames were heard: shows the words, lets passes go, ends the utterance. Answers whether anything was
    // decoded or ended.
    bool settle(Feeding& feeding);
    // The frames the mean of the side's first utterance is to be taken over, as far as it has come in (0: too few
    // yet). A finished file's utterance waits to be complete and is normalised by all its frames.
    static size_t meanBasis(const Side& side);
    // The frames of a side's first mean.
    static size_t firstMean(const Side& side) { return side.onePass ? onePassMean : meanFrames; }
    bool randomly(unsigned oneIn);
    // The prior a side's means are drawn towards, if any.
    const MeanPrior* priorFor(const Side& side) const {
        return side.wholeUtterances || m_prior.mean.empty() ? nullptr : &m_prior;
    }

    Factory m_make;
    size_t m_most;
    std::vector<Held> m_decoders;
    std::vector<Side*> m_sides;
    std::vector<Feeding> m_feedings;
    Together m_together;
    unsigned m_random = 0;
    size_t m_utterancesEnded = 0;
    MeanPrior m_prior;
};

static_assert(LongSpeechCut::longest == 2 * DecoderTurns::largestMean);

} // namespace platform::linux_
