#include "platform/linux/PocketsphinxModel.h"

#include "platform/linux/DecoderTurns.h"
#include "platform/linux/PocketsphinxDecoder.h"
#include "platform/linux/PocketsphinxFrontEnd.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <pocketsphinx.h>
#include <samplerate.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::linux_ {

struct PocketsphinxModel::Core {
    std::mutex mutex;
    std::condition_variable wake;
    // Started streams that have not finished, in turn order.
    std::list<std::shared_ptr<Stream::State>> active;
    bool quit = false;
    bool threadStarted = false;
    // The decoding thread no longer reads the model's own members (it has its decoders and its copy of what they
    // are made from), and it has ended.
    bool threadOnItsOwn = false;
    bool threadEnded = false;
    std::condition_variable ended;
};

PocketsphinxModel::Stream::Stream(std::shared_ptr<Core> core)
    : m_core(std::move(core)), m_state(std::make_shared<State>()) {}

PocketsphinxModel::Stream::~Stream() {
    // A stream nobody holds any more has no one to hear it.
    cancel();
}

void PocketsphinxModel::Stream::append(const float* samples, qsizetype frames, int channels, int sampleRate) {
    if (!samples || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    {
        std::lock_guard lock(m_core->mutex);
        State& s = *m_state;
        if (s.ended || s.cancelled)
            return;
        if (s.channels == 0) {
            s.channels = channels;
            s.rate = sampleRate;
        } else if (s.channels != channels || s.rate != sampleRate) {
            return;
        }
        // The buffer keeps its capacity between turns of the decoding thread, so a steady stream allocates nothing.
        s.pending.insert(s.pending.end(), samples, samples + frames * channels);
        s.lastAudio = Clock::now();
    }
    m_core->wake.notify_all();
}

void PocketsphinxModel::Stream::endAudio() {
    {
        std::lock_guard lock(m_core->mutex);
        m_state->ended = true;
    }
    m_core->wake.notify_all();
}

void PocketsphinxModel::Stream::cancel() {
    {
        std::lock_guard lock(m_core->mutex);
        m_state->cancelled = true;
    }
    m_core->wake.notify_all();
    std::lock_guard guard(m_state->delivery);
    m_state->silenced = true;
}

QString PocketsphinxModel::defaultModelDirectory() {
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

PocketsphinxModel::Settings PocketsphinxModel::settings() {
    // Each value was chosen on all 48 recordings of real people in the development corpus, group by group
    // (bench_speech_accuracy --set=...), and kept only where it leaves fewer words wrong over all of them and no
    // group of 50 words or more over 2 points worse than the library's own defaults; one that only saves time, where
    // it changes no word on any path. Every setting not named here is the library's default.
    return {
        // At most 10,000 active HMMs a frame: decodes in well under half the time of the library's 30,000 with
        // fewer words wrong (36.3 % with 30,000 against 36.0 %, same groups within a word or two).
        {"-maxhmmpf", "10000"},
        // Eight Gaussians a codebook rather than four: 36.7 % with four.
        {"-topn", "8"},
        // The second pass looks for a word's successors among the words the first pass saw starting within 15
        // frames rather than 25. Most of what is left to decode when a dictation's key goes up is that pass over the
        // whole utterance; the narrower window takes a fifth off it (a finished file's utterance ends in 0.68 against
        // 0.85 ms of CPU a frame) and changes no word of the corpus on any path (a window of 20 changed words of one
        // recording decoded live, 12 of one finished file; 10 and 5 more).
        {"-fwdflatsfwin", "15"},
        // The language model weighs 6 in the first pass and 8 in the second rather than 6.5 and 8.5: finished files
        // leave 31.2 % of words wrong against 32.5 % (read books 21.5 % against 24.4 %, no group of 50 words or more
        // worse), one-pass dictation 35.7 % against 37.0 %. Either weight alone helps one path only (6 and 8.5: files
        // 32.1 %, dictation 35.5 %; 6.5 and 8: files 31.6 %, dictation 37.0 %); 5.5, 7 and 7.5 in the first pass, 7,
        // 9.5 and 10 in the second, and 8, 8.5 and 10.5 for the best path instead of 9.5 leave more wrong.
        {"-lw", "6"},
        {"-fwdflatlw", "8"},
        // Lighter weights let more of the search through: 4 % more senones scored and 7 % more HMMs searched in the
        // first pass, 8 and 19 % more in the second (as the library counts them over the corpus). Narrower beams take
        // that back and more: a word ends in the first pass only within 1e-24 of the frame's best word end (the
        // library's 7e-29), and a phone goes on to the next within 1e-44 of the best (1e-48). With them the first pass
        // scores 4 % fewer senones and searches 10 % fewer HMMs than the library's beams with its weights, the second
        // 12 and 15 % fewer; no word of a finished file changes, and a dictation leaves one word fewer wrong on
        // compressed audio and two more on read books (35.8 % in all). Narrower still (1e-20, 1e-40) leaves more wrong.
        {"-wbeam", "1e-24"},
        {"-pbeam", "1e-44"},
        // A filler (breath, noise) may be placed with a probability of 1e-4 rather than 1e-8, so that noise is less
        // often taken for a short word: finished files 30.7 % against 31.2 % (three words fewer wrong on compressed
        // audio and read books, none more anywhere); dictation the same in all, 35.8 % (two words fewer wrong on
        // compressed audio and accents, two more of one studio reader).
        {"-fillprob", "1e-4"},
        // Spectral noise subtraction stays on (the library's default) for every stream: over the corpus, finished
        // files left 32.5 % of words wrong with it against 36.0 % without (worst without on compressed audio, 59 %
        // against 46 %, and on short commands); live speech decoded again as it grows (voice notes, meetings) 33.4 %
        // against 36.6 %, once its utterances are normalised by a mean of at least half of them; dictation, each frame
        // normalised by the frames up to it, 34.3 % against 37.8 % without (its first mean over 1.5 s: 34.9 against
        // 35.5 %). A mean over only the first 1.5 s of an utterance, the same for every frame, does not settle with it
        // (36.0 % with it, 35.8 % without).
    };
}

namespace {

// Threads beside the decoding thread: each round, every decoder in use hears its frames at once, one a processor,
// so that two streams (a meeting's sides) and the passes catching up of each keep up with their speakers.
class Hands {
public:
    explicit Hands(size_t helpers) {
        for (size_t i = 0; i < helpers; ++i) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~Hands() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    // Runs every call, the calling thread taking its share, and returns once all are done.
    void together(const std::vector<std::function<void()>>& calls) {
        if (m_threads.empty() || calls.size() < 2) {
            for (const auto& call : calls)
                call();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_calls = &calls;
            m_next = 0;
        }
        m_wake.notify_all();
        std::unique_lock lock(m_mutex);
        take(lock);
        m_done.wait(lock, [this] { return m_running == 0; });
        m_calls = nullptr;
    }

private:
    bool left() const { return m_calls && m_next < m_calls->size(); }

    // Runs calls until none is left to start.
    void take(std::unique_lock<std::mutex>& lock) {
        while (left()) {
            const std::function<void()>& call = (*m_calls)[m_next++];
            ++m_running;
            lock.unlock();
            call();
            lock.lock();
            if (--m_running == 0 && !left())
                m_done.notify_all();
        }
    }

    void serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || left(); });
            if (m_quit)
                return;
            take(lock);
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::vector<std::function<void()>>* m_calls = nullptr;
    size_t m_next = 0;
    size_t m_running = 0;
    bool m_quit = false;
};

// The model's initial mean of the features (its -cmninit, which its feature parameters give), as numbers; empty when
// it has none that reads as numbers.
std::vector<float> initialMean(void* configuration) {
    const char* text = cmd_ln_str_r(static_cast<cmd_ln_t*>(configuration), "-cmninit");
    std::vector<float> mean;
    if (!text)
        return mean;
    for (const QByteArray& value : QByteArray(text).split(',')) {
        bool ok = false;
        mean.push_back(value.trimmed().toFloat(&ok));
        if (!ok)
            return {};
    }
    return mean;
}

// A memory file of the dictionary's lines whose words the language model knows, for every decoder to read; -1 when
// it cannot be made.
int dictionaryOfKnownWords(const QString& directory) {
    const QDir dir(directory);
    const QByteArray known = PocketsphinxDecoder::wordsTheLanguageModelKnows(
        QFile::encodeName(dir.filePath(QStringLiteral("cmudict-en-us.dict"))),
        QFile::encodeName(dir.filePath(QStringLiteral("en-us.lm.bin"))));
    if (known.isEmpty())
        return -1;
    const int fd = memfd_create("stowly-dictionary", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    for (qsizetype written = 0; written < known.size();) {
        const ssize_t n = ::write(fd, known.constData() + written, size_t(known.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += n;
    }
    return fd;
}

// Decoders being made, each on a thread of its own. Loading one takes about 0.4 s: the streams being decoded go on
// meanwhile, and the decoders a meeting wants are made side by side rather than one after the other, so that its
// sides have their second decoders within the first second.
class Making {
public:
    using Decoder = std::unique_ptr<PocketsphinxDecoder>;

    explicit Making(std::function<Decoder()> make) : m_make(std::move(make)) {}

    // Begins making decoders until `count` are under way or made and not taken; false when a thread could not be had.
    bool startUpTo(size_t count) {
        while (m_futures.size() < count) {
            try {
                m_futures.push_back(std::async(std::launch::async, m_make));
            } catch (const std::system_error&) {
                return false;
            }
        }
        return true;
    }
    size_t underWay() const { return m_futures.size(); }
    // A decoder made, if one is ready.
    Decoder takeReady() {
        for (auto it = m_futures.begin(); it != m_futures.end(); ++it) {
            if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                Decoder made = it->get();
                m_futures.erase(it);
                return made;
            }
        }
        return nullptr;
    }
    // Lets go the decoders made that nobody took.
    void dropReady() {
        std::erase_if(m_futures, [](const std::future<Decoder>& made) {
            return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    }

private:
    std::function<Decoder()> m_make;
    std::vector<std::future<Decoder>> m_futures;
};

} // namespace

PocketsphinxModel::PocketsphinxModel(QString directory, Settings overrides)
    : m_directory(std::move(directory)), m_overrides(std::move(overrides)),
      m_languageModels(std::make_shared<LanguageModelCopies>(
          QFile::encodeName(QDir(m_directory).filePath(QStringLiteral("en-us.lm.bin"))), languageModelsApart)),
      m_core(std::make_shared<Core>()) {}

void PocketsphinxModel::setMostDecoders(size_t count) {
    m_mostDecoders = std::max<size_t>(count, 1);
}

void PocketsphinxModel::forceRandomTurns(unsigned seed) {
    m_randomTurns = seed;
}

void PocketsphinxModel::setGiveBack(std::function<void()> giveBack) {
    m_giveBack = std::move(giveBack);
}

size_t PocketsphinxModel::languageModelCopies() const {
    return m_languageModels->held();
}

PocketsphinxModel::~PocketsphinxModel() {
    bool leave = false;
    {
        std::unique_lock lock(m_core->mutex);
        m_core->quit = true;
        m_core->wake.notify_all();
        // A thread still loading the model reads its members: that one is waited for.
        leave = m_core->threadStarted && !m_core->ended.wait_for(lock, exitWait, [&] { return m_core->threadEnded; }) &&
                m_core->threadOnItsOwn;
    }
    if (leave) {
        // What it reads is its own from here on; the memory file of the dictionary stays open for the decoders it
        // may still make, and the configuration for its front ends.
        m_thread.detach();
        return;
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_frontEndConfiguration)
        cmd_ln_free_r(static_cast<cmd_ln_t*>(m_frontEndConfiguration));
    if (m_dictionary >= 0)
        ::close(m_dictionary);
}

bool PocketsphinxModel::isInstalled() const {
    const QDir dir(m_directory);
    return QFileInfo(dir.filePath(QStringLiteral("en-us/mdef"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("en-us.lm.bin"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("cmudict-en-us.dict"))).isFile();
}

bool PocketsphinxModel::isLoaded() const {
    std::lock_guard lock(m_loadMutex);
    return m_frontEndConfiguration != nullptr;
}

bool PocketsphinxModel::load(QString* error) {
    std::lock_guard lock(m_loadMutex);
    if (m_frontEndConfiguration)
        return true;
    if (m_dictionary < 0 && isInstalled())
        m_dictionary = dictionaryOfKnownWords(m_directory);
    // Blocks of 128 KB and more (a decoder's tables, an utterance's frames, the buffers of a stream) get mappings of
    // their own, so what a decoder or a finished stream lets go returns to the system at once. Left to itself the
    // allocator raises this threshold to the largest block freed (a decoder frees blocks of megabytes),
    // and from then on such blocks stay in the decoding threads' memory pools: a meeting left 24 MB more behind.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    m_firstDecoder = makeDecoder();
    if (m_firstDecoder) {
        // The model's own parameters complete the configuration while it loads; front ends are made from that.
        m_frontEndConfiguration = cmd_ln_retain(static_cast<cmd_ln_t*>(m_firstDecoder->configuration()));
        return true;
    }
    if (error)
        *error = QStringLiteral("The English speech model in %1 couldn’t be loaded.").arg(m_directory);
    return false;
}

std::unique_ptr<PocketsphinxDecoder> PocketsphinxModel::makeDecoder() const {
    if (!isInstalled())
        return nullptr;
    return makeDecoder(m_directory, m_dictionary, m_overrides, *m_languageModels);
}

// The decoder's settings, all in one place.
std::unique_ptr<PocketsphinxDecoder> PocketsphinxModel::makeDecoder(const QString& directory, int known,
                                                                    const Settings& overrides,
                                                                    LanguageModelCopies& languageModels) {
    const QDir dir(directory);
    const QByteArray hmm = QFile::encodeName(dir.filePath(QStringLiteral("en-us")));
    const QByteArray dict = known >= 0 ? QByteArray("/proc/self/fd/") + QByteArray::number(known)
                                       : QFile::encodeName(dir.filePath(QStringLiteral("cmudict-en-us.dict")));
    // No language model is named: the decoder searches a copy from `languageModels`.
    Settings chosen{{"-hmm", hmm}, {"-dict", dict}, {"-logfn", "/dev/null"}};
    const Settings own = settings();
    for (const Settings* list : {&own, &overrides}) {
        for (const auto& [name, value] : *list) {
            const auto same =
                std::find_if(chosen.begin(), chosen.end(), [&](const auto& c) { return c.first == name; });
            if (same != chosen.end())
                same->second = value;
            else
                chosen.emplace_back(name, value);
        }
    }
    std::vector<char*> argv;
    for (auto& [name, value] : chosen) {
        argv.push_back(name.data());
        argv.push_back(value.data());
    }
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), TRUE);
    return PocketsphinxDecoder::load(config, languageModels);
}

std::shared_ptr<PocketsphinxModel::Stream> PocketsphinxModel::makeStream() {
    return std::make_shared<Stream>(m_core);
}

void PocketsphinxModel::start(const std::shared_ptr<Stream>& stream, Listener listener, Decoding decoding) {
    if (!stream)
        return;
    const std::shared_ptr<Stream::State>& state = stream->state();
    {
        std::lock_guard lock(m_core->mutex);
        if (state->started || state->cancelled)
            return;
        if (m_core->quit) {
            state->started = true;
            if (listener.failed)
                listener.failed(QStringLiteral("Speech recognition has stopped."));
            return;
        }
        state->started = true;
        state->listener = std::move(listener);
        state->decoding = decoding;
        DecoderTurns::Side& side = state->side;
        side.hypotheses = decoding.hypotheses;
        side.preferred = !decoding.interruptible;
        side.wholeUtterances = decoding.wholeUtterances;
        side.onePass = decoding.onePass && !decoding.wholeUtterances;
        Stream::State* heard = state.get();
        side.onHypothesis = [heard](const QString& words, double pause) {
            heard->deliver([&] { heard->listener.hypothesis(words, pause); });
        };
        side.onUtterance = [heard](const QString& words, double pause) {
            heard->deliver([&] { heard->listener.utterance(words, pause); });
        };
        m_core->active.push_back(state);
        if (!m_core->threadStarted) {
            m_core->threadStarted = true;
            m_thread = std::thread([this, core = m_core] {
                run(core);
                std::lock_guard ended(core->mutex);
                core->threadEnded = true;
                core->ended.notify_all();
            });
        }
    }
    m_core->wake.notify_all();
}

void PocketsphinxModel::run(std::shared_ptr<Core> held) {
    Core& core = *held;
    // What decoders and front ends are made from once the model is loaded, as the thread's own: the model may be
    // destroyed before the thread ends (see exitWait).
    struct Recipe {
        QString directory;
        Settings overrides;
        int dictionary = -1;
        std::shared_ptr<LanguageModelCopies> languageModels;
        cmd_ln_t* configuration = nullptr;
        ~Recipe() {
            if (configuration)
                cmd_ln_free_r(configuration);
        }
    } recipe;
    std::optional<DecoderTurns> turns;

    struct Taken {
        std::shared_ptr<Stream::State> state;
        int channels = 0;
        int rate = 0;
        bool ended = false;
        bool cancelled = false;
    };
    std::vector<Taken> taken;
    std::vector<std::shared_ptr<Stream::State>> done;

    const size_t mostDecoders = m_mostDecoders;
    const unsigned randomTurns = m_randomTurns;
    Hands hands(mostDecoders > 1 ? mostDecoders - 1 : 0);
    Making making([&recipe] {
        return makeDecoder(recipe.directory, recipe.dictionary, recipe.overrides, *recipe.languageModels);
    });
    const std::function<void()> giveBack = m_giveBack ? m_giveBack : [] { malloc_trim(0); };
    // Utterances ended, or decoders or streams were let go, since memory was last given back.
    bool letGo = false;
    size_t utterancesEnded = 0;
    // While decoding goes on, memory is given back at most this often.
    constexpr auto giveBackEvery = std::chrono::seconds(1);
    Clock::time_point gaveBack{};

    std::unique_lock lock(core.mutex);
    while (!core.quit) {
        // Take every stream's new audio.
        taken.clear();
        for (const auto& s : core.active) {
            if (s->pending.empty() && !(s->ended && !s->audioEnded) && !s->cancelled)
                continue;
            s->work.clear();
            s->work.swap(s->pending);
            s->side.lastAudio = s->lastAudio;
            taken.push_back({s, s->channels, s->rate, s->ended, s->cancelled});
        }
        lock.unlock();

        bool busy = !taken.empty();
        done.clear();
        QString error;
        if (busy && !turns && load(&error)) {
            std::unique_ptr<PocketsphinxDecoder> first;
            {
                std::lock_guard loaded(m_loadMutex);
                first = std::move(m_firstDecoder);
                recipe.directory = m_directory;
                recipe.overrides = m_overrides;
                recipe.dictionary = m_dictionary;
                recipe.languageModels = m_languageModels;
                recipe.configuration = cmd_ln_retain(static_cast<cmd_ln_t*>(m_frontEndConfiguration));
            }
            // Whoever asks for a decoder being made waits (or decodes again on its own decoder) until it is ready.
            const auto make = [&recipe, &making]() -> std::unique_ptr<UtteranceDecoder> {
                if (std::unique_ptr<PocketsphinxDecoder> made = making.takeReady())
                    return made;
                if (making.underWay() > 0)
                    return nullptr;
                if (!making.startUpTo(1))
                    return makeDecoder(recipe.directory, recipe.dictionary, recipe.overrides, *recipe.languageModels);
                return nullptr;
            };
            turns.emplace(std::move(first), make, mostDecoders);
            turns->forceRandomTurns(randomTurns);
            turns->setMeanPrior(initialMean(recipe.configuration));
            turns->setTogether([&hands](const std::vector<std::function<void()>>& calls) { hands.together(calls); });
            std::lock_guard own(core.mutex);
            core.threadOnItsOwn = true;
        }
        if (busy && !turns) {
            for (const Taken& t : taken) {
                t.state->deliver([&] { t.state->listener.failed(error); });
                done.push_back(t.state);
            }
        } else if (busy) {
            for (const Taken& t : taken) {
                if (t.cancelled) {
                    // Its words are not wanted: the utterance is closed without telling anyone.
                    turns->remove(&t.state->side);
                    done.push_back(t.state);
                    continue;
                }
                FrontEnd::convert(*t.state, t.channels, t.rate, t.ended);
                FrontEnd::listen(*t.state, t.ended, recipe.configuration);
                if (!t.state->joined) {
                    t.state->joined = true;
                    turns->add(&t.state->side);
                    // A stream decoded again as it grows will want a second decoder within half a second, and a
                    // meeting's other side two more: they are all begun now, side by side.
                    if (DecoderTurns::decodedAgain(t.state->side)) {
                        const size_t kept = turns->decodersKept();
                        making.startUpTo(kept - std::min(kept, turns->decoderCount()));
                    }
                }
            }
        }

        if (turns) {
            const size_t held = turns->decoderCount();
            if (turns->step(Clock::now()))
                busy = true;
            letGo = letGo || turns->decoderCount() < held || turns->utterancesEnded() != utterancesEnded;
            utterancesEnded = turns->utterancesEnded();
            // A stream whose audio has ended and been decoded is finished. It is told so without the lock: its
            // listener may let the stream go, which cancels it.
            lock.lock();
            std::vector<std::shared_ptr<Stream::State>> finished;
            for (const auto& s : core.active) {
                if (s->audioEnded && s->side.utterances.empty() && !turns->holds(&s->side) &&
                    std::find(done.begin(), done.end(), s) == done.end())
                    finished.push_back(s);
            }
            lock.unlock();
            for (const auto& s : finished) {
                turns->remove(&s->side);
                s->deliver([&] { s->listener.finished(); });
                done.push_back(s);
            }
        }

        // A meeting's decoding goes on for as long as it lasts: what its utterances let go is given back as it goes.
        if (letGo && busy && Clock::now() - gaveBack >= giveBackEvery) {
            letGo = false;
            gaveBack = Clock::now();
            giveBack();
        }

        lock.lock();
        for (const auto& s : done)
            core.active.remove(s);
        letGo = letGo || !done.empty();
        // A decoder made for streams that have all finished is not kept.
        if (core.active.empty())
            making.dropReady();
        if (busy || !done.empty())
            continue;
        bool owes = false;
        for (const auto& s : core.active)
            owes = owes || (!s->pending.empty() || (s->ended && !s->audioEnded) || s->cancelled);
        if (owes)
            continue;
        // The destructor may have asked to stop while the lock was let go above.
        if (core.quit)
            break;
        // What a finished stream or a decoder let go held stays with the threads' memory pools (a decoder's tables
        // and an utterance's frames, megabytes each) until it is given back; nothing else waits now.
        if (letGo) {
            letGo = false;
            gaveBack = Clock::now();
            lock.unlock();
            giveBack();
            lock.lock();
            continue;
        }
        // Nothing to do until audio comes; decisions that depend on time are looked at again in a while.
        if ((turns && turns->anyoneWaiting(Clock::now())) || making.underWay() > 0)
            core.wake.wait_for(lock, std::chrono::milliseconds(100));
        else
            core.wake.wait(lock);
    }
    // Whoever still waits for a stream is told, rather than left waiting for ever.
    const std::list<std::shared_ptr<Stream::State>> left = std::exchange(core.active, {});
    lock.unlock();
    turns.reset();
    for (const auto& s : left)
        s->deliver([&] { s->listener.failed(QStringLiteral("Speech recognition has stopped.")); });
}

} // namespace platform::linux_
