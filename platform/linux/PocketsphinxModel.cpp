#include "platform/linux/PocketsphinxModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <pocketsphinx.h>
#include <samplerate.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace platform::linux_ {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int decoderRate = 16000;
// Samples the front end is given at a time: one frame shift, so that an utterance ends at the frame where its
// silence is judged, whatever the size of the buffers the audio came in.
constexpr size_t frameShiftSamples = 160;
// Frames the front end may give back for one frame shift: the frames kept from before the speech began come out
// together when it begins.
constexpr int framesPerCall = 64;
// An utterance still being spoken is decoded from its first 1.5 s on, normalised by the mean of those frames (an
// utterance shorter than that by all its frames): a mean of fewer frames is further from the whole utterance's (on
// real recordings 1 s left 1.6 points more words wrong), and decoding later would not catch up before a speaker
// who stops soon after lets go of the key.
constexpr size_t meanFrames = 150;
// Frames handed to the decoder at a time; between two steps the thread takes the audio of every stream.
constexpr size_t framesPerStep = 25;
// An interruptible stream that keeps pace with its speaker gives the decoder up once another stream's speech has
// waited this long, so that when both sides of a meeting talk at once each side's words keep showing.
constexpr auto longestWait = std::chrono::milliseconds(500);
// Nor longer than this, even while it works through a backlog.
constexpr auto longestBacklogWait = std::chrono::milliseconds(1500);
// An interruptible stream asked to give the decoder up looks this long for a quiet frame to stop at, one whose
// energy is this far below the utterance's mean (most likely between two words).
constexpr auto pauseSearch = std::chrono::milliseconds(250);
constexpr float pauseLevel = -1.5f;
// A stream in the middle of an utterance whose audio stops for this long gives the decoder up to the others.
constexpr auto stallLimit = std::chrono::seconds(2);
// Nor may a stream that is not interrupted keep it for longer than this while others wait (music the decoder takes
// for endless speech would starve the other side of a meeting).
constexpr size_t longestTurnFrames = 15 * 100;

ps_decoder_t* asDecoder(void* d) {
    return static_cast<ps_decoder_t*>(d);
}

QString hypothesisOf(ps_decoder_t* ps) {
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    return hyp ? QString::fromUtf8(hyp).simplified() : QString();
}

QString joinedWords(const QString& before, const QString& after) {
    if (before.isEmpty())
        return after;
    if (after.isEmpty())
        return before;
    return before + QLatin1Char(' ') + after;
}

// One utterance of a stream, as the front end cut it out of the audio.
struct Utterance {
    int ceps = 0;
    // The frames from the start of the current turn on, `ceps` values each: those from `turnStart` to `fed` have
    // been handed to the decoder in this turn.
    std::vector<float> frames;
    size_t turnStart = 0;
    size_t fed = 0;
    bool complete = false;
    // Set when decoding begins; the same for every frame of the utterance.
    std::optional<std::vector<float>> mean;
    // Words of the parts already decoded in earlier turns.
    QString heard;
    bool shownWords = false;
    // Whether the decoder has started on it.
    bool served = false;

    size_t waiting() const { return (frames.size() / size_t(ceps)) - fed; }

    // The mean of the first `limit` frames, leaving out frames without energy, as the model's own batch
    // normalisation does.
    void fixMean(size_t limit) {
        std::vector<double> sum(size_t(ceps), 0.0);
        size_t voiced = 0;
        for (size_t f = 0; f < std::min(limit, frames.size() / size_t(ceps)); ++f) {
            const float* frame = frames.data() + f * size_t(ceps);
            if (frame[0] < 0)
                continue;
            for (int c = 0; c < ceps; ++c)
                sum[size_t(c)] += frame[c];
            ++voiced;
        }
        std::vector<float> m(size_t(ceps), 0.0f);
        if (voiced > 0) {
            for (int c = 0; c < ceps; ++c)
                m[size_t(c)] = float(sum[size_t(c)] / double(voiced));
        }
        mean = std::move(m);
    }
};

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
    Clock::time_point lastAudio = Clock::now();

    // Held while a listener runs; cancel() takes it to silence the stream, so no call begins after it returns.
    std::recursive_mutex delivery;
    bool silenced = false;

    // Set at start, then read by the decoding thread only.
    Listener listener;
    Decoding decoding;

    // The decoding thread's own.
    std::vector<float> work;
    std::vector<float> mono;
    std::vector<float> resampled;
    std::vector<int16> pcm;
    SRC_STATE* converter = nullptr;
    fe_t* frontEnd = nullptr;
    std::vector<mfcc_t> frame;
    bool inSpeech = false;
    bool audioEnded = false;
    std::deque<Utterance> utterances;
    std::optional<Clock::time_point> readySince;
    size_t turnFrames = 0;
    QString lastHypothesis;

    ~State() {
        if (converter)
            src_delete(converter);
        if (frontEnd)
            fe_free(frontEnd);
    }

    template <typename Call> void deliver(Call&& call) {
        std::lock_guard guard(delivery);
        if (!silenced)
            call();
    }

    // Whether the decoder can work on the first utterance: it may be normalised and has frames or its end. An
    // utterance whose audio stopped before its mean's frames came in is normalised by what it has.
    bool decodable(Clock::time_point now) const {
        if (utterances.empty())
            return false;
        const Utterance& u = utterances.front();
        const bool stalled = now - lastAudio >= stallLimit;
        if (!u.mean && !u.complete && (decoding.wholeUtterances || (u.waiting() < meanFrames && !stalled)))
            return false;
        return u.waiting() > 0 || u.complete;
    }
    // An utterance waits for frames to come in, or for its audio to be given up as stopped.
    bool gathering() const { return !utterances.empty() && !utterances.front().mean; }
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
    // group of 50 words or more over 2 points worse than the library's own defaults. Every setting not named here
    // is the library's default.
    return {
        // At most 10,000 active HMMs a frame: decodes in well under half the time of the library's 30,000 with
        // fewer words wrong (36.3 % with 30,000 against 36.0 %, same groups within a word or two).
        {"-maxhmmpf", "10000"},
        // Eight Gaussians a codebook rather than four: 36.7 % with four.
        {"-topn", "8"},
        // Spectral noise subtraction stays on (the library's default) for finished files, see streamFrontEnd().
    };
}

namespace {

// The front end of one stream. A finished file's front end subtracts the noise it estimates: over the corpus that
// left 32.5 % of words wrong against 36.0 % without, worst without on compressed audio (59 % against 46 %) and on
// the short commands. A stream decoded while it is spoken goes without: its estimate is still settling during the
// first second and a half, whose mean then normalises the whole utterance (decoded live, the corpus had 37.9 % of
// words wrong with it against 37.0 % without).
fe_t* streamFrontEnd(ps_decoder_t* ps, bool wholeUtterances) {
    cmd_ln_t* config = ps_get_config(ps);
    const bool removeNoise = cmd_ln_boolean_r(config, "-remove_noise");
    cmd_ln_set_boolean_r(config, "-remove_noise", removeNoise && wholeUtterances);
    fe_t* frontEnd = fe_init_auto_r(config);
    cmd_ln_set_boolean_r(config, "-remove_noise", removeNoise);
    return frontEnd;
}

} // namespace

PocketsphinxModel::PocketsphinxModel(QString directory, Settings overrides)
    : m_directory(std::move(directory)), m_overrides(std::move(overrides)), m_core(std::make_shared<Core>()) {}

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
    const Settings settingsList = settings();
    Settings chosen{{"-hmm", hmm}, {"-lm", lm}, {"-dict", dict}, {"-logfn", "/dev/null"}};
    for (const Settings* list : {&settingsList, &m_overrides}) {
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
    if (!config)
        return fail();
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return fail();
    // Streams hand the decoder features they have normalised themselves (the model's parameters would override a
    // setting given here, and the library's own normalisation drifts from utterance to utterance when it is fed
    // block by block).
    ps_get_feat(decoder)->cmn = CMN_NONE;
    m_decoder = decoder;
    return true;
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
        m_core->active.push_back(state);
        if (!m_core->threadStarted) {
            m_core->threadStarted = true;
            m_thread = std::thread([this] { run(); });
        }
    }
    m_core->wake.notify_all();
}

// The decoding thread's state: which stream's utterance is open in the decoder.
struct PocketsphinxModel::Decoder {
    ps_decoder_t* ps = nullptr;
    std::shared_ptr<Stream::State> owner;
    std::vector<mfcc_t> normalised;
    // The owner was asked to give the decoder up at its next pause.
    std::optional<Clock::time_point> cutWanted;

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

    void addFrames(Stream::State& s, int count) {
        if (count <= 0)
            return;
        const int ceps = fe_get_output_size(s.frontEnd);
        if (s.utterances.empty() || s.utterances.back().complete) {
            s.utterances.emplace_back();
            s.utterances.back().ceps = ceps;
        }
        Utterance& u = s.utterances.back();
        u.frames.insert(u.frames.end(), s.frame.begin(), s.frame.begin() + ptrdiff_t(count) * ceps);
    }

    void closeUtterance(Stream::State& s) {
        if (!s.utterances.empty())
            s.utterances.back().complete = true;
    }

    // Runs the stream's new samples through its own front end, which keeps the speech and cuts it into utterances.
    void listen(Stream::State& s, bool ended) {
        if (!s.frontEnd) {
            s.frontEnd = streamFrontEnd(ps, s.decoding.wholeUtterances);
            if (!s.frontEnd)
                return;
            fe_start_stream(s.frontEnd);
            fe_start_utt(s.frontEnd);
            s.frame.resize(size_t(framesPerCall) * size_t(fe_get_output_size(s.frontEnd)));
        }
        const size_t ceps = size_t(fe_get_output_size(s.frontEnd));
        mfcc_t* rows[framesPerCall];
        for (int i = 0; i < framesPerCall; ++i)
            rows[i] = s.frame.data() + size_t(i) * ceps;
        const int16* samples = s.pcm.data();
        size_t left = s.pcm.size();
        while (left > 0) {
            size_t chunk = std::min(left, frameShiftSamples);
            const size_t given = chunk;
            int32 count = framesPerCall;
            fe_process_frames(s.frontEnd, &samples, &chunk, rows, &count, nullptr);
            addFrames(s, count);
            const bool speech = fe_get_vad_state(s.frontEnd) != 0;
            if (s.inSpeech && !speech)
                closeUtterance(s);
            s.inSpeech = speech;
            left -= given - chunk;
            if (chunk == given && count == 0)
                break;
        }
        // Fewer samples than a frame wait in the front end itself.
        s.pcm.clear();
        if (ended && !s.audioEnded) {
            int32 count = 0;
            fe_end_utt(s.frontEnd, s.frame.data(), &count);
            if (s.inSpeech)
                addFrames(s, count);
            closeUtterance(s);
            s.audioEnded = true;
        }
    }

    void startTurn(const std::shared_ptr<Stream::State>& s) {
        owner = s;
        cutWanted.reset();
        s->readySince.reset();
        s->turnFrames = 0;
        Utterance& u = s->utterances.front();
        u.turnStart = u.fed;
        u.served = true;
        // A complete utterance of a finished file by all its frames; one being spoken by its first second, however
        // much more of it has come in by now, so that what a stream hears never depends on when its turn came.
        if (!u.mean)
            u.fixMean(s->decoding.wholeUtterances ? u.waiting() : meanFrames);
        ps_start_utt(ps);
    }

    // The owner's turn ends in the middle of its utterance. Its last word may have been cut off: the words before it
    // are kept, and its next turn decodes again from where that word began.
    void interruptTurn() {
        cutWanted.reset();
        std::shared_ptr<Stream::State> s = std::exchange(owner, nullptr);
        ps_end_utt(ps);
        Utterance& u = s->utterances.front();
        QStringList words;
        std::vector<int> starts;
        for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
            QString word = QString::fromUtf8(ps_seg_word(seg));
            if (word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('[')))
                continue;
            // An alternative pronunciation, "word(2)", is the word.
            if (const qsizetype bracket = word.indexOf(QLatin1Char('(')); bracket > 0)
                word.truncate(bracket);
            int start = 0;
            int end = 0;
            ps_seg_frames(seg, &start, &end);
            words.append(word);
            starts.push_back(start);
        }
        const size_t decoded = u.fed - u.turnStart;
        size_t keep = decoded;
        if (words.size() >= 2 && starts.back() > 0 && size_t(starts.back()) < decoded) {
            keep = size_t(starts.back());
            words.removeLast();
        }
        u.heard = joinedWords(u.heard, words.join(QLatin1Char(' ')));
        u.frames.erase(u.frames.begin(), u.frames.begin() + ptrdiff_t((u.turnStart + keep) * size_t(u.ceps)));
        u.fed = 0;
        u.turnStart = 0;
    }

    void finishUtterance() {
        cutWanted.reset();
        std::shared_ptr<Stream::State> s = std::exchange(owner, nullptr);
        ps_end_utt(ps);
        Utterance& u = s->utterances.front();
        const QString words = joinedWords(u.heard, hypothesisOf(ps));
        const bool shown = u.shownWords;
        s->utterances.pop_front();
        s->lastHypothesis.clear();
        // An utterance that showed words must say how it ended, even with none, so its listener drops them.
        if (!words.isEmpty() || shown)
            s->deliver([&] { s->listener.utterance(words); });
    }

    void abandonTurn() {
        cutWanted.reset();
        owner.reset();
        ps_end_utt(ps);
    }

    // Hands the owner's next frames to the decoder; answers whether there was anything to do.
    bool step() {
        const std::shared_ptr<Stream::State> s = owner;
        Utterance& u = s->utterances.front();
        size_t count = std::min(u.waiting(), framesPerStep);
        bool pause = false;
        if (count > 0) {
            // The frames stay as they came: a turn that ends early decodes part of them again.
            const size_t ceps = size_t(u.ceps);
            normalised.resize(count * ceps);
            std::vector<mfcc_t*> rows(count);
            for (size_t f = 0; f < count; ++f) {
                const float* frame = u.frames.data() + (u.fed + f) * ceps;
                for (size_t c = 0; c < ceps; ++c)
                    normalised[f * ceps + c] = frame[c] - (*u.mean)[c];
                rows[f] = normalised.data() + f * ceps;
                if (cutWanted && normalised[f * ceps] < pauseLevel) {
                    count = f + 1;
                    pause = true;
                    break;
                }
            }
            ps_process_cep(ps, rows.data(), int(count), FALSE, FALSE);
            u.fed += count;
            s->turnFrames += count;
        }
        if (pause && !(u.complete && u.waiting() == 0)) {
            interruptTurn();
            return true;
        }
        if (u.complete && u.waiting() == 0) {
            finishUtterance();
            return true;
        }
        if (count > 0 && s->decoding.hypotheses) {
            const QString words = joinedWords(u.heard, hypothesisOf(ps));
            if (words != s->lastHypothesis) {
                s->lastHypothesis = words;
                u.shownWords = u.shownWords || !words.isEmpty();
                s->deliver([&] { s->listener.hypothesis(words); });
            }
        }
        return count > 0;
    }
};

void PocketsphinxModel::run() {
    Core& core = *m_core;
    Decoder decoder;

    struct Taken {
        std::shared_ptr<Stream::State> state;
        int channels = 0;
        int rate = 0;
        bool ended = false;
        bool cancelled = false;
    };
    std::vector<Taken> taken;
    std::vector<std::shared_ptr<Stream::State>> done;

    std::unique_lock lock(core.mutex);
    while (!core.quit) {
        // Take every stream's new audio.
        taken.clear();
        for (const auto& s : core.active) {
            if (s->pending.empty() && !(s->ended && !s->audioEnded) && !s->cancelled)
                continue;
            s->work.clear();
            s->work.swap(s->pending);
            taken.push_back({s, s->channels, s->rate, s->ended, s->cancelled});
        }
        lock.unlock();

        bool busy = !taken.empty();
        done.clear();
        QString error;
        if (busy && !load(&error)) {
            for (const Taken& t : taken) {
                t.state->deliver([&] { t.state->listener.failed(error); });
                done.push_back(t.state);
            }
        } else if (busy) {
            decoder.ps = asDecoder(m_decoder);
            for (const Taken& t : taken) {
                if (t.cancelled) {
                    // Its words are not wanted: the utterance is closed without telling anyone.
                    if (decoder.owner == t.state)
                        decoder.abandonTurn();
                    done.push_back(t.state);
                    continue;
                }
                Decoder::convert(*t.state, t.channels, t.rate, t.ended);
                decoder.listen(*t.state, t.ended);
            }
        }

        if (decoder.ps) {
            lock.lock();
            const auto now = Clock::now();
            std::shared_ptr<Stream::State> next;
            bool urgent = false;
            Clock::duration waited{};
            // Dictation goes first, then an utterance the decoder has not started on, then turns go round.
            const auto rank = [](const Stream::State& s) {
                return !s.decoding.interruptible ? 2 : s.utterances.front().served ? 0 : 1;
            };
            for (const auto& s : core.active) {
                if (s == decoder.owner || s->cancelled || !s->decodable(now))
                    continue;
                if (!s->readySince)
                    s->readySince = now;
                if (!next || rank(*s) > rank(*next))
                    next = s;
                urgent = urgent || !s->decoding.interruptible;
                waited = std::max(waited, now - *s->readySince);
            }
            if (decoder.owner && next) {
                const Stream::State& o = *decoder.owner;
                const bool stalled = o.utterances.front().waiting() == 0 && now - o.lastAudio >= stallLimit;
                // An owner still working through audio that came at once (a backlog) is let finish it first, unless
                // the other has waited long; one that keeps pace with its speaker hands over soon.
                const bool caughtUp = o.utterances.front().waiting() < framesPerStep;
                const bool overdue = (caughtUp && waited >= longestWait) || waited >= longestBacklogWait;
                // An utterance the decoder has not started on goes next as soon as the owner's own utterance shows
                // words: its speaker has already waited for the frames of its mean, while the owner's text has moved.
                // (When both sides of a meeting begin at once, the side served second would otherwise show nothing
                // until the first had caught up and then waited out its turn.)
                const Utterance& owned = o.utterances.front();
                const bool firstWords = !next->utterances.front().served &&
                                        (!o.decoding.hypotheses || owned.shownWords || !owned.heard.isEmpty());
                const bool yield = o.decoding.interruptible ? urgent || overdue || stalled || firstWords
                                                            : stalled || o.turnFrames >= longestTurnFrames;
                // Where only time asks for it, the turn ends at the speaker's next pause if one comes soon.
                const bool atNextPause = o.decoding.interruptible && !urgent && !stalled;
                if (yield && atNextPause && !decoder.cutWanted)
                    decoder.cutWanted = now;
                if (yield && (!atNextPause || now - *decoder.cutWanted >= pauseSearch)) {
                    lock.unlock();
                    decoder.interruptTurn();
                    lock.lock();
                }
            }
            if (!decoder.owner && next) {
                // Turns go round: the stream served now waits behind the others next time.
                const auto at = std::find(core.active.begin(), core.active.end(), next);
                core.active.splice(core.active.end(), core.active, at);
                lock.unlock();
                decoder.startTurn(next);
            } else {
                lock.unlock();
            }
            if (decoder.owner && decoder.step())
                busy = true;
            // A stream whose audio has ended and been decoded is finished. It is told so without the lock: its
            // listener may let the stream go, which cancels it.
            lock.lock();
            std::vector<std::shared_ptr<Stream::State>> finished;
            for (const auto& s : core.active) {
                if (s->audioEnded && s->utterances.empty() && decoder.owner != s &&
                    std::find(done.begin(), done.end(), s) == done.end())
                    finished.push_back(s);
            }
            lock.unlock();
            for (const auto& s : finished) {
                s->deliver([&] { s->listener.finished(); });
                done.push_back(s);
            }
        }

        lock.lock();
        for (const auto& s : done)
            core.active.remove(s);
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
        // Nothing to do until audio comes; decisions that depend on time are looked at again in a while.
        const auto now = Clock::now();
        const bool waiting = std::any_of(core.active.begin(), core.active.end(), [&](const auto& s) {
            return s != decoder.owner && (s->decodable(now) || s->gathering());
        });
        if (waiting)
            core.wake.wait_for(lock, std::chrono::milliseconds(100));
        else
            core.wake.wait(lock);
    }
    if (decoder.owner && decoder.ps)
        ps_end_utt(decoder.ps);
    // Whoever still waits for a stream is told, rather than left waiting for ever.
    const std::list<std::shared_ptr<Stream::State>> left = std::exchange(core.active, {});
    lock.unlock();
    for (const auto& s : left)
        s->deliver([&] { s->listener.failed(QStringLiteral("Speech recognition has stopped.")); });
}

} // namespace platform::linux_
