#pragma once

#include "platform/linux/DecoderTurns.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <thread>

namespace platform::linux_ {

// One decoder of the installed English model (about 81 MB once loaded): features of one utterance at a time in,
// its words out. Every call into the library goes through here, so the calls the library cannot take are never
// made: its best-path search asserts (and so ends the process) when asked for the words of an utterance of a few
// frames, and it refuses an utterance begun twice or ended before it began.
class PocketsphinxDecoder final : public UtteranceDecoder {
public:
    // Loads the model a configuration (a cmd_ln_t*, which this takes over) names; null when it cannot be loaded.
    static std::unique_ptr<PocketsphinxDecoder> load(void* configuration);
    // The lines of the pronouncing dictionary at `dictionary` whose words the language model at `languageModel` knows
    // (with their other pronunciations); empty when either cannot be read. The search never hears a word the language
    // model does not know, so a decoder made with these hears the same words as with the whole dictionary, and holds
    // about 12 MB less (80,000 of its 135,000 entries, and the search's tables that grow with them).
    static QByteArray wordsTheLanguageModelKnows(const QByteArray& dictionary, const QByteArray& languageModel);
    ~PocketsphinxDecoder() override;
    PocketsphinxDecoder(const PocketsphinxDecoder&) = delete;
    PocketsphinxDecoder& operator=(const PocketsphinxDecoder&) = delete;

    // The library's configuration (a cmd_ln_t*), for front ends that make features the way the model expects.
    void* configuration() const;
    // Values in each frame of features.
    int featureSize() const;

    void begin() override;
    // `count` frames of `featureSize()` values each, normalised by the caller.
    void feed(const float* frames, size_t count) override;
    // The words heard so far in the open utterance, placed where the search's best path so far puts them.
    HeardWords words() override;
    // Ends the open utterance and answers its words, placed where the best path through its lattice puts them.
    HeardWords end() override;
    // Ends the open utterance; its words are not wanted. The library's end of an utterance runs its second search
    // pass over every frame, so that is done on a thread of its own: the caller goes on with other decoders, and this
    // one waits for it only when it is used again.
    void abandon() override;
    bool isOpen() const { return m_open; }

    // An ended utterance shorter than this is not asked for its words. With its phone lookahead of N frames
    // (-pl_window), the library's best-path search fails its own assertion on every utterance of 6 to N + 2 frames
    // (6 and 7 with the default of 5); and no word fits in fewer than ten frames (three a phone).
    size_t shortestUtterance() const { return m_shortest; }

private:
    explicit PocketsphinxDecoder(void* decoder);
    // The words of the utterance (ended or not) and their place.
    HeardWords heard();
    // Waits for an abandoned utterance's end.
    void settle();

    size_t m_shortest = 10;
    void* m_decoder = nullptr;
    bool m_open = false;
    size_t m_frames = 0;
    std::thread m_ending;
};

} // namespace platform::linux_
