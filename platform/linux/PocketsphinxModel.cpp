#include "platform/linux/PocketsphinxModel.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace platform::linux_ {

namespace {

constexpr int decoderRate = 16000;
// Samples handed to the decoder at a time (64 ms). Speech and silence are judged after each block, so a fixed
// block size makes the decoding of a stream independent of how its audio was chopped into buffers.
constexpr size_t blockSamples = 1024;
// A stream in the middle of an utterance keeps the decoder while its audio flows; one whose audio stops for this
// long gives it up to the others.
constexpr auto stallLimit = std::chrono::seconds(2);
// Nor may one stream keep it for longer than this while others wait (music the decoder takes for endless speech
// would starve the other side of a meeting): its utterance is cut there.
constexpr size_t longestTurnSamples = 15 * decoderRate;

ps_decoder_t* asDecoder(void* d) {
    return static_cast<ps_decoder_t*>(d);
}

QString hypothesisOf(ps_decoder_t* ps) {
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    return hyp ? QString::fromUtf8(hyp).simplified() : QString();
}

} // namespace

struct PocketsphinxModel::Core {
    std::mutex mutex;
    std::condition_variable wake;
    // Started streams that have not finished, in turn order.
    std::list<std::shared_ptr<Stream::State>> active;
    bool quit = false;
    bool threadStarted = false;
};

struct PocketsphinxModel::Stream::State {
    // Guarded by Core::mutex.
    std::vector<float> pending;
    int channels = 0;
    int rate = 0;
    bool started = false;
    bool ended = false;
    bool cancelled = false;
    std::chrono::steady_clock::time_point lastAudio = std::chrono::steady_clock::now();

    // Held while a listener runs; cancel() takes it to silence the stream, so no call begins after it returns.
    std::recursive_mutex delivery;
    bool silenced = false;

    // Set at start, then read by the decoding thread only.
    Listener listener;
    bool wantsHypotheses = false;

    // The decoding thread's own.
    std::vector<float> work;
    std::vector<float> mono;
    std::vector<float> resampled;
    std::vector<int16> pcm;
    SRC_STATE* converter = nullptr;
    bool inSpeech = false;
    size_t utteranceSamples = 0;
    QString lastHypothesis;

    ~State() {
        if (converter)
            src_delete(converter);
    }

    template <typename Call> void deliver(Call&& call) {
        std::lock_guard guard(delivery);
        if (!silenced)
            call();
    }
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
        s.lastAudio = std::chrono::steady_clock::now();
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

PocketsphinxModel::PocketsphinxModel(QString directory)
    : m_directory(std::move(directory)), m_core(std::make_shared<Core>()) {}

PocketsphinxModel::~PocketsphinxModel() {
    {
        std::lock_guard lock(m_core->mutex);
        m_core->quit = true;
    }
    m_core->wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_decoder)
        ps_free(asDecoder(m_decoder));
}

bool PocketsphinxModel::isInstalled() const {
    const QDir dir(m_directory);
    return QFileInfo(dir.filePath(QStringLiteral("en-us/mdef"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("en-us.lm.bin"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("cmudict-en-us.dict"))).isFile();
}

bool PocketsphinxModel::isLoaded() const {
    std::lock_guard lock(m_loadMutex);
    return m_decoder != nullptr;
}

bool PocketsphinxModel::load(QString* error) {
    std::lock_guard lock(m_loadMutex);
    if (m_decoder)
        return true;
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("The English speech model in %1 couldn’t be loaded.").arg(m_directory);
        return false;
    };
    if (!isInstalled())
        return fail();
    const QDir dir(m_directory);
    const QByteArray hmm = QFile::encodeName(dir.filePath(QStringLiteral("en-us")));
    const QByteArray lm = QFile::encodeName(dir.filePath(QStringLiteral("en-us.lm.bin")));
    const QByteArray dict = QFile::encodeName(dir.filePath(QStringLiteral("cmudict-en-us.dict")));
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!config)
        return fail();
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return fail();
    m_decoder = decoder;
    return true;
}

std::shared_ptr<PocketsphinxModel::Stream> PocketsphinxModel::makeStream() {
    return std::make_shared<Stream>(m_core);
}

void PocketsphinxModel::start(const std::shared_ptr<Stream>& stream, Listener listener, bool wantsHypotheses) {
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
        state->wantsHypotheses = wantsHypotheses;
        m_core->active.push_back(state);
        if (!m_core->threadStarted) {
            m_core->threadStarted = true;
            m_thread = std::thread([this] { run(); });
        }
    }
    m_core->wake.notify_all();
}

// The decoding thread's state: which stream's utterance is open in the decoder.
struct PocketsphinxModel::Decoding {
    ps_decoder_t* ps = nullptr;
    std::shared_ptr<Stream::State> owner;

    void endUtterance() {
        std::shared_ptr<Stream::State> s = std::move(owner);
        owner.reset();
        if (!s)
            return;
        ps_end_utt(ps);
        const QString words = hypothesisOf(ps);
        const bool hadHypothesis = !s->lastHypothesis.isEmpty();
        s->inSpeech = false;
        s->lastHypothesis.clear();
        // An utterance that showed words must say how it ended, even with none, so its listener drops them.
        if (!words.isEmpty() || hadHypothesis)
            s->deliver([&] { s->listener.utterance(words); });
    }

    void feed(const std::shared_ptr<Stream::State>& s, const int16* samples, size_t count) {
        if (owner != s) {
            endUtterance();
            ps_start_utt(ps);
            owner = s;
            s->inSpeech = false;
            s->utteranceSamples = 0;
        }
        ps_process_raw(ps, samples, count, FALSE, FALSE);
        s->utteranceSamples += count;
        if (ps_get_in_speech(ps)) {
            s->inSpeech = true;
        } else if (s->inSpeech) {
            // Silence after speech: the decoder's own end of the utterance.
            endUtterance();
            return;
        }
        if (s->inSpeech && s->wantsHypotheses) {
            const QString words = hypothesisOf(ps);
            if (words != s->lastHypothesis) {
                s->lastHypothesis = words;
                s->deliver([&] { s->listener.hypothesis(words); });
            }
        }
    }

    // Mixes the taken audio down, converts it to the decoder's rate and appends it to the stream's samples.
    static void convert(Stream::State& s, int channels, int rate, bool ended) {
        const size_t frames = channels > 0 ? s.work.size() / size_t(channels) : 0;
        s.mono.resize(frames);
        for (size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += s.work[f * size_t(channels) + size_t(c)];
            s.mono[f] = sum / float(channels);
        }
        const float* out = s.mono.data();
        size_t outFrames = frames;
        if (rate != decoderRate && rate > 0) {
            if (!s.converter) {
                int error = 0;
                s.converter = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
            }
            if (!s.converter)
                return;
            const double ratio = double(decoderRate) / double(rate);
            s.resampled.resize(size_t(std::ceil(double(frames) * ratio)) + 256);
            SRC_DATA data{};
            data.src_ratio = ratio;
            size_t used = 0;
            outFrames = 0;
            // The converter may keep input back; ending the input flushes what it holds.
            for (;;) {
                data.data_in = s.mono.data() + used;
                data.input_frames = long(frames - used);
                data.data_out = s.resampled.data() + outFrames;
                data.output_frames = long(s.resampled.size() - outFrames);
                data.end_of_input = ended ? 1 : 0;
                if (src_process(s.converter, &data) != 0)
                    break;
                used += size_t(data.input_frames_used);
                outFrames += size_t(data.output_frames_gen);
                if (outFrames == s.resampled.size())
                    s.resampled.resize(s.resampled.size() * 2);
                else if (used >= frames && (!ended || data.output_frames_gen == 0))
                    break;
            }
            out = s.resampled.data();
        }
        const size_t start = s.pcm.size();
        s.pcm.resize(start + outFrames);
        for (size_t i = 0; i < outFrames; ++i)
            s.pcm[start + i] = int16(std::lrint(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    }

    void decode(const std::shared_ptr<Stream::State>& s, int channels, int rate, bool ended) {
        convert(*s, channels, rate, ended);
        size_t offset = 0;
        while (s->pcm.size() - offset >= blockSamples || (ended && offset < s->pcm.size())) {
            const size_t n = std::min(blockSamples, s->pcm.size() - offset);
            feed(s, s->pcm.data() + offset, n);
            offset += n;
        }
        s->pcm.erase(s->pcm.begin(), s->pcm.begin() + std::ptrdiff_t(offset));
    }
};

void PocketsphinxModel::run() {
    Core& core = *m_core;
    Decoding decoding;
    const auto hasWork = [](const Stream::State& s) { return !s.pending.empty() || s.ended || s.cancelled; };

    std::unique_lock lock(core.mutex);
    while (!core.quit) {
        std::shared_ptr<Stream::State> next;
        bool yieldOwner = false;
        const bool ownerTurnIsLong = decoding.owner && decoding.owner->utteranceSamples >= longestTurnSamples;
        if (decoding.owner && hasWork(*decoding.owner) && !ownerTurnIsLong) {
            next = decoding.owner;
        } else {
            for (auto it = core.active.begin(); it != core.active.end(); ++it) {
                if (*it != decoding.owner && hasWork(**it)) {
                    next = *it;
                    // Turns go round: the stream served now waits behind the others next time.
                    core.active.splice(core.active.end(), core.active, it);
                    break;
                }
            }
            if (next && decoding.owner) {
                const auto quiet = std::chrono::steady_clock::now() - decoding.owner->lastAudio;
                if (decoding.owner->inSpeech && !decoding.owner->cancelled && quiet < stallLimit &&
                    decoding.owner->utteranceSamples < longestTurnSamples) {
                    core.wake.wait_for(lock, stallLimit - quiet);
                    continue;
                }
                yieldOwner = true;
            }
        }
        if (!next && ownerTurnIsLong && hasWork(*decoding.owner))
            next = decoding.owner;
        if (!next) {
            core.wake.wait(lock);
            continue;
        }

        next->work.clear();
        next->work.swap(next->pending);
        const int channels = next->channels;
        const int rate = next->rate;
        const bool ended = next->ended;
        const bool cancelled = next->cancelled;
        lock.unlock();

        bool done = true;
        QString error;
        if (cancelled) {
            if (decoding.owner == next) {
                // Its words are not wanted: close the utterance without telling anyone.
                ps_end_utt(decoding.ps);
                decoding.owner.reset();
            }
        } else if (!load(&error)) {
            next->deliver([&] { next->listener.failed(error); });
        } else {
            decoding.ps = asDecoder(m_decoder);
            if (yieldOwner)
                decoding.endUtterance();
            decoding.decode(next, channels, rate, ended);
            if (ended) {
                if (decoding.owner == next)
                    decoding.endUtterance();
                next->deliver([&] { next->listener.finished(); });
            } else {
                done = false;
            }
        }

        lock.lock();
        if (done)
            core.active.remove(next);
    }
    if (decoding.owner && decoding.ps)
        ps_end_utt(decoding.ps);
    // Whoever still waits for a stream is told, rather than left waiting for ever.
    const std::list<std::shared_ptr<Stream::State>> left = std::exchange(core.active, {});
    lock.unlock();
    for (const auto& s : left)
        s->deliver([&] { s->listener.failed(QStringLiteral("Speech recognition has stopped.")); });
}

} // namespace platform::linux_
