#pragma once

#include "platform/linux/DecoderTurns.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::linux_ {

// One copy of the language model in memory (34 MB), searched by one decoder or more. Once loaded, the library's
// n-gram model is read by scoring, but for one thing: scoring a word with a full history caches that history's
// back-off weights in the model itself (the last history scored and its weights), so two decoders scoring words of
// one copy at once could each read the other's weights. Decoders that share a copy therefore never call into the
// library at the same time: each call holds the copy's `use`.
class SharedLanguageModel {
public:
    ~SharedLanguageModel();
    SharedLanguageModel(const SharedLanguageModel&) = delete;
    SharedLanguageModel& operator=(const SharedLanguageModel&) = delete;

    std::mutex& use() { return m_use; }

private:
    friend class PocketsphinxDecoder;
    friend class LanguageModelCopies;
    explicit SharedLanguageModel(void* model) : m_model(model) {}

    // An ngram_model_t*, one reference of which this holds.
    void* m_model = nullptr;
    std::mutex m_use;
};

// The copies of the language model the decoders of one model search. Each decoder takes a copy as it is made: while
// fewer than `most` copies are held it has one of its own, so that many decoders decode side by side without waiting
// for each other; past that it shares the copy that the fewest decoders search. A copy is let go with the last
// decoder that searches it.
class LanguageModelCopies {
public:
    LanguageModelCopies(QByteArray path, size_t most);
    // The copy for a decoder being made with this configuration and these log tables (a cmd_ln_t* and a logmath_t*,
    // with which a new copy is read, as the library would read its own); null when the model cannot be read. Called
    // with the library to itself (see PocketsphinxDecoder::load).
    std::shared_ptr<SharedLanguageModel> take(void* configuration, void* logMath);
    // Copies held by decoders now.
    size_t held() const;

private:
    const QByteArray m_path;
    const size_t m_most;
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<SharedLanguageModel>> m_copies;
};

// One decoder of the installed English model (about 81 MB once loaded): features of one utterance at a time in,
// its words out. Every call into the library goes through here, so the calls the library cannot take are never
// made: its best-path search asserts (and so ends the process) when asked for the words of an utterance of a few
// frames, and it refuses an utterance begun twice or ended before it began.
class PocketsphinxDecoder final : public UtteranceDecoder {
public:
    // Loads the acoustic model and dictionary a configuration (a cmd_ln_t*, which this takes over) names, to search
    // a copy of the language model taken from `copies`; null when either cannot be loaded.
    static std::unique_ptr<PocketsphinxDecoder> load(void* configuration, LanguageModelCopies& copies);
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
    PocketsphinxDecoder(void* decoder, std::shared_ptr<SharedLanguageModel> languageModel);
    // The words of the utterance (ended or not) and their place.
    HeardWords heard();
    // Waits for an abandoned utterance's end.
    void settle();

    size_t m_shortest = 10;
    void* m_decoder = nullptr;
    // Every call into the library with `m_decoder` holds its use.
    std::shared_ptr<SharedLanguageModel> m_languageModel;
    bool m_open = false;
    size_t m_frames = 0;
    std::thread m_ending;
};

} // namespace platform::linux_
