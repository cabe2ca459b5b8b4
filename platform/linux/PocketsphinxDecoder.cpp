#include "platform/linux/PocketsphinxDecoder.h"

#include <QFile>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <type_traits>
#include <vector>

namespace platform::linux_ {

static_assert(std::is_same_v<mfcc_t, float>, "the library is built with floating-point features");

namespace {

ps_decoder_t* asDecoder(void* d) {
    return static_cast<ps_decoder_t*>(d);
}

// Utterances being ended on threads of their own hold it shared; making or freeing a decoder holds it alone, since
// the library keeps one log file for the whole process and opens it anew as a decoder is made.
// Never destroyed: a decoding thread left to end on its own at exit may still hold it while the process ends.
std::shared_mutex& libraryState() {
    static auto* state = new std::shared_mutex;
    return *state;
}

} // namespace

SharedLanguageModel::~SharedLanguageModel() {
    // The last decoder searching the copy has let it go.
    std::unique_lock alone(libraryState());
    ngram_model_free(static_cast<ngram_model_t*>(m_model));
}

LanguageModelCopies::LanguageModelCopies(QByteArray path, size_t most)
    : m_path(std::move(path)), m_most(std::max<size_t>(most, 1)) {}

std::shared_ptr<SharedLanguageModel> LanguageModelCopies::take(void* configuration, void* logMath) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_copies, [](const std::weak_ptr<SharedLanguageModel>& copy) { return copy.expired(); });
    if (m_copies.size() >= m_most) {
        const auto fewest =
            std::min_element(m_copies.begin(), m_copies.end(),
                             [](const std::weak_ptr<SharedLanguageModel>& a,
                                const std::weak_ptr<SharedLanguageModel>& b) { return a.use_count() < b.use_count(); });
        // Only the copy taken is held here: the caller has the library to itself, which letting go of a copy's last
        // reference would take.
        if (std::shared_ptr<SharedLanguageModel> copy = fewest->lock())
            return copy;
    }
    // As the library reads the model named in a configuration: with the configuration's weights and log tables.
    ngram_model_t* model = ngram_model_read(static_cast<cmd_ln_t*>(configuration), m_path.constData(), NGRAM_AUTO,
                                            static_cast<logmath_t*>(logMath));
    if (!model)
        return nullptr;
    std::shared_ptr<SharedLanguageModel> copy(new SharedLanguageModel(model));
    m_copies.push_back(copy);
    return copy;
}

size_t LanguageModelCopies::held() const {
    std::lock_guard lock(m_mutex);
    return size_t(std::count_if(m_copies.begin(), m_copies.end(),
                                [](const std::weak_ptr<SharedLanguageModel>& copy) { return !copy.expired(); }));
}

std::unique_ptr<PocketsphinxDecoder> PocketsphinxDecoder::load(void* configuration, LanguageModelCopies& copies) {
    auto* config = static_cast<cmd_ln_t*>(configuration);
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = nullptr;
    std::shared_ptr<SharedLanguageModel> languageModel;
    {
        std::unique_lock alone(libraryState());
        // The configuration names no language model: the decoder loads its acoustic model and dictionary, and
        // searches the copy it is given.
        decoder = ps_init(config);
        if (decoder)
            languageModel = copies.take(ps_get_config(decoder), ps_get_logmath(decoder));
        bool searching = false;
        if (languageModel) {
            // Another decoder may be decoding with the copy.
            std::lock_guard use(languageModel->use());
            searching = ps_set_lm(decoder, "words", static_cast<ngram_model_t*>(languageModel->m_model)) == 0 &&
                        ps_set_search(decoder, "words") == 0;
            if (!searching)
                ps_free(decoder);
        } else if (decoder) {
            ps_free(decoder);
        }
        if (!searching)
            decoder = nullptr;
    }
    cmd_ln_free_r(config);
    if (!decoder) {
        // Let go with the library to itself, as a copy is read (the destructor takes it).
        languageModel.reset();
        return nullptr;
    }
    // Streams hand the decoder features they have normalised themselves (the model's parameters would override a
    // setting given here, and the library's own normalisation drifts from utterance to utterance when it is fed
    // block by block).
    ps_get_feat(decoder)->cmn = CMN_NONE;
    return std::unique_ptr<PocketsphinxDecoder>(new PocketsphinxDecoder(decoder, std::move(languageModel)));
}

QByteArray PocketsphinxDecoder::wordsTheLanguageModelKnows(const QByteArray& dictionary,
                                                           const QByteArray& languageModel) {
    QFile file(QFile::decodeName(dictionary));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    ngram_model_t* lm = nullptr;
    logmath_t* logMath = nullptr;
    {
        std::unique_lock alone(libraryState());
        // As a decoder's configuration does (-logfn), so that reading the model logs nothing.
        err_set_logfile("/dev/null");
        logMath = logmath_init(1.0001, 0, FALSE);
        if (logMath)
            lm = ngram_model_read(nullptr, languageModel.constData(), NGRAM_AUTO, logMath);
    }
    QByteArray known;
    if (lm) {
        known.reserve(all.size());
        const int32 unknown = ngram_unknown_wid(lm);
        for (const QByteArray& line : all.split('\n')) {
            // "word pronunciation" or "word(2) pronunciation": the word is what comes before a space or a bracket.
            qsizetype end = 0;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '(')
                ++end;
            if (end == 0 || ngram_wid(lm, line.left(end).constData()) == unknown)
                continue;
            known += line;
            known += '\n';
        }
        ngram_model_free(lm);
    }
    if (logMath)
        logmath_free(logMath);
    return known;
}

PocketsphinxDecoder::PocketsphinxDecoder(void* decoder, std::shared_ptr<SharedLanguageModel> languageModel)
    : m_decoder(decoder), m_languageModel(std::move(languageModel)) {
    const long lookahead = cmd_ln_int32_r(ps_get_config(asDecoder(decoder)), "-pl_window");
    m_shortest = std::max<size_t>(m_shortest, size_t(std::max(lookahead, 0L)) + 3);
}

PocketsphinxDecoder::~PocketsphinxDecoder() {
    abandon();
    settle();
    {
        std::unique_lock alone(libraryState());
        std::lock_guard use(m_languageModel->use());
        ps_free(asDecoder(m_decoder));
    }
    // The copy of the language model goes with its last decoder (and takes the library to itself for that).
    m_languageModel.reset();
}

void PocketsphinxDecoder::settle() {
    if (m_ending.joinable())
        m_ending.join();
}

void* PocketsphinxDecoder::configuration() const {
    return ps_get_config(asDecoder(m_decoder));
}

int PocketsphinxDecoder::featureSize() const {
    return feat_cepsize(ps_get_feat(asDecoder(m_decoder)));
}

void PocketsphinxDecoder::begin() {
    if (m_open)
        abandon();
    settle();
    std::lock_guard use(m_languageModel->use());
    m_open = ps_start_utt(asDecoder(m_decoder)) >= 0;
    m_frames = 0;
}

void PocketsphinxDecoder::feed(const float* frames, size_t count) {
    if (!m_open || !frames || count == 0)
        return;
    const size_t size = size_t(featureSize());
    std::vector<mfcc_t*> rows(count);
    for (size_t f = 0; f < count; ++f)
        rows[f] = const_cast<mfcc_t*>(frames + f * size);
    std::lock_guard use(m_languageModel->use());
    ps_process_cep(asDecoder(m_decoder), rows.data(), int32(count), FALSE, FALSE);
    m_frames += count;
}

HeardWords PocketsphinxDecoder::heard() {
    std::lock_guard use(m_languageModel->use());
    int32 score = 0;
    const char* hyp = ps_get_hyp(asDecoder(m_decoder), &score);
    HeardWords heard{hyp ? QString::fromUtf8(hyp).simplified() : QString()};
    if (heard.words.isEmpty())
        return heard;
    // The segments follow the same path as the words, with the fillers and silences the decoder also places, which
    // are not words.
    std::optional<int> first;
    int last = 0;
    for (ps_seg_t* seg = ps_seg_iter(asDecoder(m_decoder)); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (!word || word[0] == '<' || word[0] == '[')
            continue;
        int start = 0;
        int stop = 0;
        ps_seg_frames(seg, &start, &stop);
        if (!first)
            first = start;
        last = stop + 1;
    }
    if (first) {
        heard.firstWordStart = size_t(std::max(0, *first));
        heard.lastWordEnd = size_t(std::max(*first, last));
    } else {
        heard.lastWordEnd = m_frames;
    }
    return heard;
}

HeardWords PocketsphinxDecoder::words() {
    // Before the utterance ends the hypothesis is the first pass's own backtrace; no lattice is made.
    if (!m_open || m_frames == 0)
        return {};
    return heard();
}

HeardWords PocketsphinxDecoder::end() {
    if (!m_open)
        return {};
    m_open = false;
    {
        std::lock_guard use(m_languageModel->use());
        ps_end_utt(asDecoder(m_decoder));
    }
    // Once ended, asking for the words builds the lattice of the best-path search.
    if (m_frames < m_shortest)
        return {};
    return heard();
}

void PocketsphinxDecoder::abandon() {
    if (!m_open)
        return;
    m_open = false;
    settle();
    const auto end = [decoder = m_decoder, languageModel = m_languageModel.get()] {
        std::shared_lock shared(libraryState());
        std::lock_guard use(languageModel->use());
        ps_end_utt(asDecoder(decoder));
    };
    try {
        m_ending = std::thread(end);
    } catch (const std::system_error&) {
        end();
    }
}

} // namespace platform::linux_
