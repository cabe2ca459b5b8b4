#include "platform/linux/DecoderTurns.h"

#include <algorithm>
#include <utility>

namespace platform::linux_ {

void SpokenUtterance::fixMean(size_t limit, const MeanPrior* prior) {
    std::vector<double> sum(size_t(ceps), 0.0);
    size_t voiced = 0;
    for (size_t f = 0; f < std::min(limit, frameCount()); ++f) {
        const float* frame = frames.data() + f * size_t(ceps);
        if (frame[0] < 0)
            continue;
        for (int c = 0; c < ceps; ++c)
            sum[size_t(c)] += frame[c];
        ++voiced;
    }
    meanOver = std::min(limit, frameCount());
    std::vector<float> m(size_t(ceps), 0.0f);
    if (voiced > 0) {
        for (int c = 0; c < ceps; ++c)
            m[size_t(c)] = float(sum[size_t(c)] / double(voiced));
    }
    if (prior)
        prior->draw(sum.data(), voiced, m.data(), m.size());
    mean = std::move(m);
}

void SpokenUtterance::runningMean(size_t limit, float* mean, const MeanPrior* prior) {
    const size_t upTo = std::min(limit, frameCount());
    const size_t c = size_t(ceps);
    // Back to the first frame when asked for fewer than summed (a pass begun again), or when the frames summed are
    // no longer all there.
    if (runningSum.size() != c || upTo < summed) {
        runningSum.assign(c, 0.0);
        runningVoiced = 0;
        summed = 0;
    }
    for (; summed < upTo; ++summed) {
        const float* frame = frames.data() + summed * c;
        if (frame[0] < 0)
            continue;
        for (size_t i = 0; i < c; ++i)
            runningSum[i] += frame[i];
        ++runningVoiced;
    }
    for (size_t i = 0; i < c; ++i)
        mean[i] = runningVoiced > 0 ? float(runningSum[i] / double(runningVoiced)) : 0.0f;
    if (prior)
        prior->draw(runningSum.data(), runningVoiced, mean, c);
}

bool DecoderTurns::Side::decodable(Clock::time_point now) const {
    if (utterances.empty())
        return false;
    const SpokenUtterance& u = utterances.front();
    const bool stalled = now - lastAudio >= stallLimit;
    if (!u.mean && !u.complete && (wholeUtterances || (u.waiting() < firstMean(*this) && !stalled)))
        return false;
    return u.waiting() > 0 || u.complete;
}

DecoderTurns::DecoderTurns(std::unique_ptr<UtteranceDecoder> first, Factory make, size_t mostDecoders)
    : m_make(std::move(make)), m_most(std::max<size_t>(mostDecoders, 1)) {
    if (first)
        m_decoders.push_back({std::move(first), nullptr});
}

DecoderTurns::~DecoderTurns() {
    for (Held& held : m_decoders) {
        if (held.side)
            held.decoder->abandon();
    }
}

void DecoderTurns::add(Side* side) {
    if (side && std::find(m_sides.begin(), m_sides.end(), side) == m_sides.end())
        m_sides.push_back(side);
}

void DecoderTurns::remove(Side* side) {
    for (Held& held : m_decoders) {
        if (held.side == side) {
            held.decoder->abandon();
            held.side = nullptr;
        }
    }
    side->decoder = nullptr;
    side->earlier.reset();
    side->parked.clear();
    m_sides.erase(std::remove(m_sides.begin(), m_sides.end(), side), m_sides.end());
}

bool DecoderTurns::anyoneWaiting(Clock::time_point now) const {
    return std::any_of(m_sides.begin(), m_sides.end(),
                       [&](const Side* s) { return !s->decoder && (s->decodable(now) || s->gathering()); });
}

DecoderTurns::Held* DecoderTurns::freeDecoder() {
    for (Held& held : m_decoders) {
        if (!held.side)
            return &held;
    }
    if (m_decoders.size() >= decodersKept() || !m_make)
        return nullptr;
    std::unique_ptr<UtteranceDecoder> made = m_make();
    if (!made)
        return nullptr;
    m_decoders.push_back({std::move(made), nullptr});
    return &m_decoders.back();
}

void DecoderTurns::letGo(const UtteranceDecoder* decoder) {
    for (Held& held : m_decoders) {
        if (held.decoder.get() == decoder)
            held.side = nullptr;
    }
}

size_t DecoderTurns::decodersKept() const {
    size_t heard = 0;
    bool again = false;
    for (const Side* s : m_sides) {
        if (s->ended)
            continue;
        ++heard;
        again = again || decodedAgain(*s);
    }
    return std::clamp<size_t>(heard + (again ? 1 : 0), 1, m_most);
}

bool DecoderTurns::spareComesFree(const Side& side) const {
    return std::any_of(m_sides.begin(), m_sides.end(),
                       [&](const Side* o) { return o != &side && (o->earlier || !o->parked.empty()); });
}

void DecoderTurns::startTurn(Side& side, Held& held) {
    held.side = &side;
    side.decoder = held.decoder.get();
    side.readySince.reset();
    SpokenUtterance& u = side.utterances.front();
    u.restart();
    if (const size_t basis = meanBasis(side); basis > 0 && basis != u.meanOver)
        u.fixMean(basis, priorFor(side));
    else if (!u.mean)
        u.fixMean(firstMean(side), priorFor(side));
    side.decoder->begin();
}

size_t DecoderTurns::meanBasis(const Side& side) {
    const SpokenUtterance& u = side.utterances.front();
    const size_t n = u.frameCount();
    if (side.wholeUtterances)
        return u.complete ? n : 0;
    if (n < firstMean(side))
        return u.complete ? n : 0;
    if (side.onePass)
        return onePassMean;
    size_t basis = meanFrames;
    while (basis * 2 <= std::min(n, largestMean))
        basis *= 2;
    return basis;
}

double DecoderTurns::pauseBefore(const Side& side, const HeardWords& heard) {
    const size_t start = side.utterances.front().firstFrame + heard.firstWordStart;
    return double(start - std::min(start, side.wordsEnd)) / double(framesPerSecond);
}

void DecoderTurns::endUtterance(Side& side, std::optional<HeardWords> ended) {
    if (side.earlier)
        dropEarlier(side);
    const HeardWords heard = ended ? std::move(*ended) : side.decoder->end();
    letGo(side.decoder);
    side.decoder = nullptr;
    const double pause = pauseBefore(side, heard);
    const SpokenUtterance& u = side.utterances.front();
    const bool shown = u.shownWords;
    if (!heard.words.isEmpty())
        side.wordsEnd = u.firstFrame + std::max(heard.lastWordEnd, heard.firstWordStart);
    side.utterances.pop_front();
    ++m_utterancesEnded;
    side.lastHypothesis.clear();
    // An utterance that showed words must say how it ended, even with none, so its listener drops them.
    if ((!heard.words.isEmpty() || shown) && side.onUtterance)
        side.onUtterance(heard.words, pause);
    abandonParked(side);
}

void DecoderTurns::abandonParked(Side& side) {
    for (UtteranceDecoder* parked : std::exchange(side.parked, {})) {
        parked->abandon();
        letGo(parked);
    }
}

void DecoderTurns::dropEarlier(Side& side, bool park) {
    const Side::EarlierPass earlier = *side.earlier;
    side.earlier.reset();
    if (park) {
        side.parked.push_back(earlier.decoder);
    } else {
        earlier.decoder->abandon();
        letGo(earlier.decoder);
    }
    SpokenUtterance& u = side.utterances.front();
    u.heardUpTo = std::max(u.heardUpTo, std::min(earlier.fed, u.frameCount()));
}

void DecoderTurns::beginAgain(Side& side, size_t basis) {
    SpokenUtterance& u = side.utterances.front();
    Held* second = side.earlier ? nullptr : freeDecoder();
    // While a second decoder may yet come (one is being made, or another side's pass catching up holds the spare),
    // the pass goes on showing words rather than start again alone and show none until it has caught up; the
    // utterance's final pass still has the mean its length asks.
    if (!second && !side.earlier && !u.complete && (m_decoders.size() < decodersKept() || spareComesFree(side)))
        return;
    if (second) {
        second->side = &side;
        side.earlier = Side::EarlierPass{side.decoder, *u.mean, u.fed};
        side.decoder = second->decoder.get();
    } else {
        // Without a second decoder, or when the pass catching up is itself begun again (the earlier one stays).
        side.decoder->abandon();
    }
    u.restart();
    u.fixMean(basis, priorFor(side));
    side.decoder->begin();
}

void DecoderTurns::showWords(Side& side, UtteranceDecoder& decoder) {
    const HeardWords heard = decoder.words();
    if (heard.words == side.lastHypothesis)
        return;
    side.lastHypothesis = heard.words;
    SpokenUtterance& u = side.utterances.front();
    u.shownWords = u.shownWords || !heard.words.isEmpty();
    if (side.onHypothesis)
        side.onHypothesis(heard.words, pauseBefore(side, heard));
}

void DecoderTurns::feedFrames(UtteranceDecoder& decoder, const SpokenUtterance& u, size_t from, size_t count,
                              const std::vector<float>& mean, std::vector<float>& normalised) {
    // The frames stay as they came: an utterance whose turn is cut is decoded again from its start.
    const size_t ceps = size_t(u.ceps);
    normalised.resize(count * ceps);
    for (size_t f = 0; f < count; ++f) {
        const float* frame = u.frames.data() + (from + f) * ceps;
        for (size_t c = 0; c < ceps; ++c)
            normalised[f * ceps + c] = frame[c] - mean[c];
    }
    decoder.feed(normalised.data(), count);
}

void DecoderTurns::feedOnePass(UtteranceDecoder& decoder, SpokenUtterance& u, size_t count, const MeanPrior* prior,
                               std::vector<float>& mean, std::vector<float>& normalised) {
    const size_t ceps = size_t(u.ceps);
    normalised.resize(count * ceps);
    mean.resize(ceps);
    for (size_t f = 0; f < count; ++f) {
        const size_t at = u.fed + f;
        u.runningMean(std::max(at + 1, onePassMean), mean.data(), prior);
        const float* frame = u.frames.data() + at * ceps;
        for (size_t c = 0; c < ceps; ++c)
            normalised[f * ceps + c] = frame[c] - mean[c];
    }
    decoder.feed(normalised.data(), count);
}

void DecoderTurns::cutTurn(Side& side) {
    if (side.earlier)
        dropEarlier(side);
    abandonParked(side);
    side.decoder->abandon();
    for (Held& held : m_decoders) {
        if (held.side == &side)
            held.side = nullptr;
    }
    side.decoder = nullptr;
    side.utterances.front().restart();
}

bool DecoderTurns::randomly(unsigned oneIn) {
    // A small linear congruential generator: the same seed gives the same turns.
    m_random = m_random * 1103515245u + 12345u;
    return ((m_random >> 16) % oneIn) == 0;
}

bool DecoderTurns::plan(Side& side, Feeding& feeding) {
    if (decodedAgain(side)) {
        SpokenUtterance& u = side.utterances.front();
        if (const size_t basis = meanBasis(side); basis > u.meanOver) {
            if (u.fed > 0)
                beginAgain(side, basis);
            else
                u.fixMean(basis, priorFor(side));
        }
    }
    size_t count = std::min(side.utterances.front().waiting(), framesPerStep);
    if (m_random && count > 0 && randomly(6)) {
        const size_t at = 1 + ((m_random >> 8) % count);
        if (randomly(2)) {
            // The utterance ends here; the rest of its frames are the next one.
            SpokenUtterance& u = side.utterances.front();
            SpokenUtterance rest;
            rest.ceps = u.ceps;
            rest.firstFrame = u.firstFrame + u.fed + at;
            rest.complete = u.complete;
            rest.mean = u.mean;
            rest.meanOver = u.meanOver;
            const auto cut = u.frames.begin() + ptrdiff_t((u.fed + at) * size_t(u.ceps));
            rest.frames.assign(cut, u.frames.end());
            u.frames.erase(cut, u.frames.end());
            u.complete = true;
            count = at;
            // (An insertion in the middle of a deque moves every element.)
            if (!rest.frames.empty())
                side.utterances.insert(side.utterances.begin() + 1, std::move(rest));
        } else {
            cutTurn(side);
            return false;
        }
    }
    const SpokenUtterance& u = side.utterances.front();
    feeding.side = &side;
    feeding.count = count;
    // An utterance heard to its end is ended with its last frames, beside the other decoders' work.
    feeding.endsHere = count > 0 && u.complete && u.fed + count == u.frameCount();
    feeding.ended.reset();
    // The pass being replaced keeps up with the speaker and shows the words, to the utterance's end.
    feeding.ahead = 0;
    if (side.earlier && side.earlier->fed < u.frameCount())
        feeding.ahead = std::min(u.frameCount() - side.earlier->fed, framesPerStep);
    return true;
}

bool DecoderTurns::settle(Feeding& feeding) {
    Side& side = *feeding.side;
    SpokenUtterance& u = side.utterances.front();
    if (feeding.ahead > 0) {
        side.earlier->fed += feeding.ahead;
        if (side.hypotheses)
            showWords(side, *side.earlier->decoder);
    }
    // (An utterance ended at random frames may end before where the earlier pass had heard.)
    if (side.earlier && (side.earlier->fed > u.frameCount() || (u.complete && side.earlier->fed == u.frameCount())))
        dropEarlier(side, u.complete);
    if (feeding.count > 0) {
        u.fed += feeding.count;
        if (side.earlier && u.fed >= side.earlier->fed)
            dropEarlier(side);
    }
    if (u.complete && u.waiting() == 0) {
        endUtterance(side, std::move(feeding.ended));
        return true;
    }
    if (feeding.count > 0 && side.hypotheses && !side.earlier && u.fed >= u.heardUpTo)
        showWords(side, *side.decoder);
    return feeding.count > 0 || feeding.ahead > 0;
}

void DecoderTurns::feedAll(std::vector<Feeding>& feedings) {
    // Every decoder hears its frames at once where the caller runs the calls so: each is a decoder of its own.
    std::vector<std::function<void()>> calls;
    for (Feeding& f : feedings) {
        Side& side = *f.side;
        SpokenUtterance& u = side.utterances.front();
        if (f.ahead > 0) {
            calls.emplace_back([&f, &side, &u] {
                feedFrames(*side.earlier->decoder, u, side.earlier->fed, f.ahead, side.earlier->mean,
                           f.normalisedEarlier);
            });
        }
        if (f.count > 0) {
            // (A side decoded in one pass has no pass being replaced: only this call reads or sums its utterance.)
            calls.emplace_back([&f, &side, &u, prior = priorFor(side)] {
                if (side.onePass)
                    feedOnePass(*side.decoder, u, f.count, prior, f.mean, f.normalised);
                else
                    feedFrames(*side.decoder, u, u.fed, f.count, *u.mean, f.normalised);
                if (f.endsHere)
                    f.ended = side.decoder->end();
            });
        }
    }
    if (calls.size() > 1 && m_together) {
        m_together(calls);
    } else {
        for (const auto& call : calls)
            call();
    }
}

bool DecoderTurns::step(Clock::time_point now) {
    // Who waits for a decoder: a dictation first, then whoever has waited longest.
    std::vector<Side*> waiting;
    for (Side* s : m_sides) {
        if (s->decoder || !s->decodable(now))
            continue;
        if (!s->readySince)
            s->readySince = now;
        waiting.push_back(s);
    }
    std::stable_sort(waiting.begin(), waiting.end(), [](const Side* a, const Side* b) {
        if (a->preferred != b->preferred)
            return a->preferred;
        return *a->readySince < *b->readySince;
    });
    for (Side* s : waiting) {
        Held* held = freeDecoder();
        if (!held) {
            // A side with speech waiting comes before a pass catching up on a second decoder, or one left to give up.
            const auto twice = std::find_if(m_sides.begin(), m_sides.end(),
                                            [](const Side* o) { return o->earlier || !o->parked.empty(); });
            if (twice != m_sides.end()) {
                if ((*twice)->earlier)
                    dropEarlier(**twice);
                abandonParked(**twice);
                held = freeDecoder();
            }
        }
        if (!held) {
            // A side whose audio stopped in the middle of an utterance gives its decoder up to one that has speech.
            const auto stalled = std::find_if(m_sides.begin(), m_sides.end(), [&](const Side* o) {
                return o->decoder && o->utterances.front().waiting() == 0 && now - o->lastAudio >= stallLimit;
            });
            if (stalled == m_sides.end())
                break;
            cutTurn(**stalled);
            held = freeDecoder();
            if (!held)
                break;
        }
        startTurn(*s, *held);
    }

    bool busy = false;
    // Sides are served in the order they were added; a listener may not add or remove sides.
    m_feedings.resize(m_sides.size());
    size_t planned = 0;
    for (Side* s : std::vector<Side*>(m_sides)) {
        if (!s->decoder)
            continue;
        if (plan(*s, m_feedings[planned]))
            ++planned;
        else
            busy = true;
    }
    m_feedings.resize(planned);
    feedAll(m_feedings);
    for (Feeding& f : m_feedings) {
        if (settle(f))
            busy = true;
    }

    // Decoders beyond those worth keeping are let go once idle.
    const size_t wanted = decodersKept();
    for (auto it = m_decoders.end(); it != m_decoders.begin() && m_decoders.size() > wanted;) {
        --it;
        if (!it->side)
            it = m_decoders.erase(it);
    }
    return busy;
}

} // namespace platform::linux_
