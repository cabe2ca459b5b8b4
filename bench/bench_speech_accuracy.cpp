// How well the installed model understands real people, through the application's own two dictation paths and
// the voice notes' recognizer, alone and in a meeting:
//   file  the finished recording transcribed (PocketsphinxTranscriptionLoader::load, then transcribe)
//   recorded  the same, for the recording as the desktop's microphone would have stored it: the very samples the
//         live paths are fed (44.1 kHz stereo, see below), which the application converts to its own rate as it does
//         for theirs. Read at 16 kHz as `file` does, some recordings (compressed audio most) come out with a tenth of
//         their words different from the same speech through the converter, whichever path decodes them: a path
//         decoded as the audio comes is held against the finished file of the same samples here.
//   live  the recording decoded while it is made (startLiveTranscription), fed as the test desktop's microphone
//         delivers it: 44.1 kHz stereo 16-bit in buffers of 1024 frames at the pace of speech, so the application
//         resamples it itself; then endAudio() and results()
//   note  the same buffers, as floats, given to a note's recognizer (PocketsphinxSpeechRecognizers, partial results
//         on); then endAudio() and its final result
//   meeting  as note, while the next recording (the first for the last) is given at the same time to a second
//         request of the same recognizer, as the other side of a meeting talking at once; only the first is scored
//   whole  the library alone with its own defaults, each file decoded whole in one call (the yardstick the
//         application's settings are held against)
// each of them cold (a fresh model for every file: a user's first dictation) and warm (one model hearing every file
// in turn). Prints the share of words wrong overall and per file, the wait from the end of the audio to the text
// (for the file path the whole transcription), and the real-time factor of the file path (its time over the
// audio's length). For file, live and whole, also the CPU the process used a second of audio while it decoded (all
// threads; other programs' load does not inflate it as it does the real-time factor). For note and meeting, also the
// longest time the scored channel's live text stood still while its speaker talked (talking: 10 ms frames within 30 dB
// of the recording's loudest and 15 dB over its quietest tenth, gaps under 0.3 s bridged, stretches under 0.25 s left
// out).
//
// Also counts, per path, the sentences of one and of two words in what was heard (fragments where the speaker made
// no sentence are mostly these).
//
//   bench_speech_accuracy FOLDER [--paths=file,recorded,live,note,meeting,whole] [--passes=cold,warm] [--decoders=N]
//                        [--random-turns=SEED] [--speed=X] [--set=-lw=8,-fwdflat=no] [--pauses]
//
// Words wrong are also given per group of recordings (the file name's prefix: one source, speaker set or condition).
// --set gives decoder settings over the application's own (over the library's defaults for the whole path), as the
// library's command line names them.
// --decoders sets how many decoders the model may use at once (1: a meeting's sides take turns on one; without it, as
// many as the application allows);
// --random-turns hands decoders over and ends utterances at random frames (SEED, then SEED+1 for each model made);
// --speed feeds the audio X times faster than it is spoken;
// --pauses lists instead every utterance the model cuts out of each file (decoded whole), with the pause before it,
// to measure which pauses end sentences.
//
// FOLDER (or STOWLY_SPEECH_CORPUS) holds 16-bit WAV files and refs.tsv: a file name, a tab and the reference text on
// each line. Words are compared after lower-casing and removing punctuation. Without a folder it says so and ends.
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"

#include "Median.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <pocketsphinx.h>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using DecoderSettings = platform::linux_::PocketsphinxModel::Settings;

// Decoder settings to try (--set).
DecoderSettings overrides;

// The group a recording belongs to: its file name's prefix, with the prefixes of one source taken together.
QString groupOf(const QString& file) {
    static const std::vector<std::pair<QString, QString>> prefixes{
        {QStringLiteral("lsmini_"), QStringLiteral("ls")},
        {QStringLiteral("leo_diar_"), QStringLiteral("leo_diar")},
        {QStringLiteral("leo_test"), QStringLiteral("leo_test")},
        {QStringLiteral("sr_"), QStringLiteral("sr_tfm_s4")},
        {QStringLiteral("tfm_"), QStringLiteral("sr_tfm_s4")},
        {QStringLiteral("s4_"), QStringLiteral("sr_tfm_s4")},
    };
    for (const auto& [prefix, group] : prefixes) {
        if (file.startsWith(prefix))
            return group;
    }
    const qsizetype underscore = file.indexOf(QLatin1Char('_'));
    return underscore > 0 ? file.left(underscore) : file.section(QLatin1Char('.'), 0, 0);
}

// The first set of recordings (read books, commands, the TIMIT sample); the other groups are the second.
bool inSetOne(const QString& group) {
    return group == QLatin1String("lvx") || group == QLatin1String("cmd") || group == QLatin1String("ls") ||
           group == QLatin1String("timit");
}

struct Item {
    QString file;
    QString reference;
    std::vector<float> samples; // 16 kHz mono, as read
    int rate = 0;
    std::vector<int16_t> microphone; // 44.1 kHz stereo, interleaved
};

struct Outcome {
    QString text;
    double waitMs = 0;
    double decodeSeconds = 0;
    bool failed = false;
    // The longest the live text stood still while the speaker talked (note and meeting), in ms.
    double standStillMs = 0;
    // CPU time of the whole process while it decoded (all threads), which other programs' load does not inflate.
    double cpuSeconds = 0;
};

struct Settings {
    // 0: as many as the application's model uses.
    size_t decoders = 0;
    unsigned randomTurns = 0;
    double speed = 1.0;
};
Settings settings;

// CPU time this process has used so far, in seconds (every thread: the decoding runs on the model's own).
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Where the speaker talks, in seconds of the recording.
std::vector<std::pair<double, double>> talking(const Item& item) {
    const size_t frame = size_t(item.rate / 100);
    std::vector<double> levels;
    for (size_t at = 0; at + frame <= item.samples.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i)
            sum += double(item.samples[i]) * double(item.samples[i]);
        levels.push_back(10.0 * std::log10(sum / double(frame) + 1e-12));
    }
    std::vector<std::pair<double, double>> spans;
    if (levels.empty())
        return spans;
    const double loudest = *std::max_element(levels.begin(), levels.end());
    // A noisy recording's background can lie within 30 dB of its loudest: talking is also 15 dB over the level that
    // a tenth of its frames stay under, and a stretch of it lasts 0.25 s at least (shorter ones are noises).
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 10), sorted.end());
    const double floor = sorted[sorted.size() / 10];
    const double threshold = std::max(loudest - 30.0, floor + 15.0);
    for (size_t f = 0; f < levels.size(); ++f) {
        if (levels[f] < threshold)
            continue;
        const double start = double(f) / 100.0;
        if (!spans.empty() && start - spans.back().second < 0.3)
            spans.back().second = start + 0.01;
        else
            spans.push_back({start, start + 0.01});
    }
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const auto& s) { return s.second - s.first < 0.25; }),
                spans.end());
    return spans;
}

// The longest stretch of talking (seconds of the recording, shown at `speed`) over which the text did not change.
double longestStandStill(const std::vector<std::pair<double, double>>& spans, const std::vector<double>& changes) {
    double longest = 0;
    for (const auto& [from, to] : spans) {
        double still = from;
        for (const double change : changes) {
            if (change <= still)
                continue;
            if (change >= to)
                break;
            longest = std::max(longest, change - still);
            still = change;
        }
        longest = std::max(longest, to - still);
    }
    return longest;
}

QStringList wordsOf(const QString& text) {
    QString kept;
    for (const QChar c : text.toLower())
        kept.append(c.isLetterOrNumber() || c == QLatin1Char('\'') ? c : QLatin1Char(' '));
    return kept.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Substitutions, insertions and deletions that turn the reference into the hypothesis.
int wordErrors(const QStringList& reference, const QStringList& heard) {
    std::vector<int> row(size_t(heard.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] =
                std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

bool readItem(const QDir& folder, Item& item) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(folder.filePath(item.file)).constData(), SFM_READ, &info);
    if (!file)
        return false;
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    item.samples.resize(size_t(info.frames));
    for (size_t f = 0; f < item.samples.size(); ++f) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[f * size_t(info.channels) + size_t(c)];
        item.samples[f] = sum / float(info.channels);
    }
    item.rate = info.samplerate;

    // What the desktop's microphone would have captured.
    const double ratio = 44100.0 / double(item.rate);
    std::vector<float> resampled(size_t(double(item.samples.size()) * ratio) + 64);
    SRC_DATA data{};
    data.data_in = item.samples.data();
    data.input_frames = long(item.samples.size());
    data.data_out = resampled.data();
    data.output_frames = long(resampled.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_BEST_QUALITY, 1) != 0)
        return false;
    item.microphone.resize(size_t(data.output_frames_gen) * 2);
    for (long f = 0; f < data.output_frames_gen; ++f) {
        const auto v = int16_t(std::lrint(std::clamp(resampled[size_t(f)], -1.0f, 1.0f) * 32767.0f));
        item.microphone[size_t(f) * 2] = v;
        item.microphone[size_t(f) * 2 + 1] = v;
    }
    return true;
}

QString joined(const QList<platform::TranscriptionPipelineResult>& results) {
    QStringList texts;
    for (const auto& r : results)
        texts.append(r.text);
    return texts.join(QLatin1Char(' '));
}

platform::TranscriptionPipelineConfig configuration() {
    platform::TranscriptionPipelineConfig config;
    config.model = QStringLiteral("base.en");
    return config;
}

Outcome transcribeFile(platform::linux_::PocketsphinxModel& model, const QString& path) {
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    auto loaded = loader.load(configuration());
    auto* pipeline = std::get_if<std::shared_ptr<platform::TranscriptionPipeline>>(&loaded);
    if (!pipeline)
        return {{}, 0, 0, true};
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    auto outcome = (*pipeline)->transcribe(path, {});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    auto* results = std::get_if<QList<platform::TranscriptionPipelineResult>>(&outcome);
    if (!results)
        return {{}, 0, 0, true};
    return {joined(*results), seconds * 1000.0, seconds, false, 0, cpu};
}

// The finished file of what the microphone gave the live paths: written as 16-bit WAV at its own rate, then
// transcribed as a finished recording is.
Outcome transcribeRecorded(platform::linux_::PocketsphinxModel& model, const Item& item) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recorded.wav"));
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = dir.isValid() ? sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info) : nullptr;
    if (!file)
        return {{}, 0, 0, true};
    const auto frames = sf_count_t(item.microphone.size() / 2);
    const bool written = sf_writef_short(file, item.microphone.data(), frames) == frames;
    sf_close(file);
    if (!written)
        return {{}, 0, 0, true};
    return transcribeFile(model, path);
}

// The library by itself: its default settings (and the overrides), the whole file in one call, normalised by the
// whole file's mean.
struct WholeDecoder {
    ps_decoder_t* ps = nullptr;
    explicit WholeDecoder(const DecoderSettings& overrides) {
        const QDir dir(platform::linux_::PocketsphinxModel::defaultModelDirectory());
        DecoderSettings chosen{{"-hmm", QFile::encodeName(dir.filePath(QStringLiteral("en-us")))},
                               {"-lm", QFile::encodeName(dir.filePath(QStringLiteral("en-us.lm.bin")))},
                               {"-dict", QFile::encodeName(dir.filePath(QStringLiteral("cmudict-en-us.dict")))},
                               {"-logfn", "/dev/null"}};
        chosen.insert(chosen.end(), overrides.begin(), overrides.end());
        std::vector<char*> argv;
        for (auto& [name, value] : chosen) {
            argv.push_back(name.data());
            argv.push_back(value.data());
        }
        cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), TRUE);
        if (config) {
            ps = ps_init(config);
            cmd_ln_free_r(config);
        }
    }
    ~WholeDecoder() {
        if (ps)
            ps_free(ps);
    }
    WholeDecoder(const WholeDecoder&) = delete;
    WholeDecoder& operator=(const WholeDecoder&) = delete;
};

Outcome transcribeWhole(WholeDecoder& decoder, const Item& item) {
    if (!decoder.ps || item.rate != 16000)
        return {{}, 0, 0, true};
    std::vector<int16> pcm(item.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16(std::lrint(std::clamp(item.samples[i], -1.0f, 1.0f) * 32767.0f));
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    ps_start_utt(decoder.ps);
    ps_process_raw(decoder.ps, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(decoder.ps);
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder.ps, &score);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {
        hyp ? QString::fromUtf8(hyp) : QString(), seconds * 1000.0, seconds, false, 0, processCpuSeconds() - cpuStart};
}

Outcome transcribeLive(platform::linux_::PocketsphinxModel& model, const Item& item) {
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    // The dictation loads the model while the user speaks; here it is loaded before, so the wait is the decoding's.
    if (!std::holds_alternative<std::shared_ptr<platform::TranscriptionPipeline>>(loader.load(configuration())))
        return {{}, 0, 0, true};
    const platform::AudioFormat format{44100, 2, platform::SampleFormat::int16};
    const auto live = loader.startLiveTranscription(configuration(), format, {});
    if (!live)
        return {{}, 0, 0, true};
    constexpr qsizetype framesPerBuffer = 1024;
    const qsizetype total = qsizetype(item.microphone.size() / 2);
    const auto bufferTime = std::chrono::microseconds(qint64(double(framesPerBuffer) * 1e6 / 44100.0 / settings.speed));
    auto next = Clock::now();
    const double cpuStart = processCpuSeconds();
    for (qsizetype at = 0; at < total; at += framesPerBuffer) {
        platform::AudioBuffer buffer;
        buffer.format = format;
        buffer.data = item.microphone.data() + at * 2;
        buffer.frameCount = std::min(framesPerBuffer, total - at);
        live->append(buffer);
        next += bufferTime;
        std::this_thread::sleep_until(next);
    }
    const auto end = Clock::now();
    live->endAudio();
    auto outcome = live->results();
    const double waitMs = std::chrono::duration<double, std::milli>(Clock::now() - end).count();
    const double cpu = processCpuSeconds() - cpuStart;
    auto* results = std::get_if<QList<platform::TranscriptionPipelineResult>>(&outcome);
    if (!results)
        return {{}, waitMs, 0, true};
    return {joined(*results), waitMs, 0, false, 0, cpu};
}

// Voice notes' channels: the recognizer the notes use, one request for each recording, all given the microphone's
// samples as floats at the pace of speech at the same time (two of them are a meeting whose sides talk at once), with
// the words of the utterance being spoken delivered as they change. Gives each channel's final text.
std::vector<Outcome> transcribeNotes(platform::linux_::PocketsphinxModel& model,
                                     const std::vector<const Item*>& items) {
    const double speed = settings.speed;
    std::vector<Outcome> outcomes(items.size(), Outcome{{}, 0, 0, true});
    if (!model.load(nullptr))
        return outcomes;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    if (!recognizer)
        return outcomes;
    struct Channel {
        std::shared_ptr<platform::SpeechAudioRequest> request;
        std::shared_ptr<platform::SpeechRecognitionTask> task;
        bool done = false;
        bool failed = false;
        QString text;
        Clock::time_point end;
        Clock::time_point heard;
        QString shown;
        // Seconds of the recording at which the shown text changed.
        std::vector<double> changes;
    };
    Clock::time_point started;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Channel> channels(items.size());
    for (Channel& channel : channels) {
        channel.request = recognizer->makeRequest({});
        channel.task = recognizer->recognitionTask(
            channel.request, [&](const std::optional<platform::SpeechRecognitionResult>& result, const auto& error) {
                std::lock_guard lock(mutex);
                if (channel.done)
                    return;
                if (result && result->isFinal)
                    channel.text = result->formattedString;
                if (result && !result->isFinal && result->formattedString != channel.shown) {
                    channel.shown = result->formattedString;
                    channel.changes.push_back(std::chrono::duration<double>(Clock::now() - started).count() * speed);
                }
                channel.failed = error.has_value();
                channel.done = error.has_value() || (result && result->isFinal);
                channel.heard = Clock::now();
                arrived.notify_all();
            });
    }
    constexpr qsizetype framesPerBuffer = 1024;
    std::vector<float> buffer(size_t(framesPerBuffer) * 2);
    const auto bufferTime = std::chrono::microseconds(qint64(double(framesPerBuffer) * 1e6 / 44100.0 / speed));
    {
        std::lock_guard lock(mutex);
        started = Clock::now();
    }
    auto next = started;
    for (qsizetype at = 0;; at += framesPerBuffer) {
        bool more = false;
        for (size_t c = 0; c < items.size(); ++c) {
            const qsizetype total = qsizetype(items[c]->microphone.size() / 2);
            if (at >= total)
                continue;
            const qsizetype frames = std::min(framesPerBuffer, total - at);
            for (qsizetype i = 0; i < frames * 2; ++i)
                buffer[size_t(i)] = float(items[c]->microphone[size_t(at * 2 + i)]) / 32768.0f;
            channels[c].request->appendAudio(buffer.data(), frames, 2, 44100);
            if (at + frames >= total) {
                channels[c].end = Clock::now();
                channels[c].request->endAudio();
            } else {
                more = true;
            }
        }
        if (!more)
            break;
        next += bufferTime;
        std::this_thread::sleep_until(next);
    }
    std::unique_lock lock(mutex);
    arrived.wait(
        lock, [&] { return std::all_of(channels.begin(), channels.end(), [](const Channel& c) { return c.done; }); });
    for (size_t c = 0; c < channels.size(); ++c) {
        const double waitMs = std::chrono::duration<double, std::milli>(channels[c].heard - channels[c].end).count();
        outcomes[c] = {channels[c].text, waitMs, 0, channels[c].failed,
                       1000.0 * longestStandStill(talking(*items[c]), channels[c].changes) / speed};
    }
    return outcomes;
}

// Every utterance of the file as the model cuts it, decoded whole, with the pause before it.
void listPauses(QTextStream& out, const Item& item) {
    platform::linux_::PocketsphinxModel model(platform::linux_::PocketsphinxModel::defaultModelDirectory(), overrides);
    if (!model.load(nullptr))
        return;
    struct Heard {
        QString words;
        double pause = 0;
    };
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<Heard> heard;
    platform::linux_::PocketsphinxModel::Listener listener;
    listener.utterance = [&](const QString& words, double pause) {
        std::lock_guard lock(mutex);
        heard.push_back({words, pause});
    };
    listener.finished = [&] {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    };
    listener.failed = [&](const QString&) { listener.finished(); };
    const auto stream = model.makeStream();
    platform::linux_::PocketsphinxModel::Decoding decoding;
    decoding.wholeUtterances = true;
    model.start(stream, listener, decoding);
    stream->append(item.samples.data(), qsizetype(item.samples.size()), 1, item.rate);
    stream->endAudio();
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    out << item.file << "  (" << item.reference << ")\n";
    for (const Heard& h : heard)
        out << QStringLiteral("  pause %1 s  %2\n").arg(h.pause, 5, 'f', 2).arg(h.words);
    out.flush();
}

// Sentences of one and of two words in a text.
std::pair<int, int> shortSentences(const QString& text) {
    static const QRegularExpression end(QStringLiteral("(?<=[.?!])\\s+"));
    int one = 0;
    int two = 0;
    for (const QString& sentence : text.split(end, Qt::SkipEmptyParts)) {
        const qsizetype words = wordsOf(sentence).size();
        one += words == 1 ? 1 : 0;
        two += words == 2 ? 1 : 0;
    }
    return {one, two};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folderPath = qEnvironmentVariable("STOWLY_SPEECH_CORPUS");
    QStringList paths{QStringLiteral("file"), QStringLiteral("live"), QStringLiteral("note")};
    QStringList passes{QStringLiteral("cold"), QStringLiteral("warm")};
    bool pauses = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--paths=")))
            paths = arg.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg.startsWith(QLatin1String("--passes=")))
            passes = arg.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg.startsWith(QLatin1String("--decoders=")))
            settings.decoders = size_t(arg.mid(11).toUInt());
        else if (arg.startsWith(QLatin1String("--random-turns=")))
            settings.randomTurns = arg.mid(15).toUInt();
        else if (arg.startsWith(QLatin1String("--speed=")))
            settings.speed = std::max(arg.mid(8).toDouble(), 0.01);
        else if (arg.startsWith(QLatin1String("--set="))) {
            for (const QString& setting : arg.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const qsizetype equals = setting.indexOf(QLatin1Char('='), 1);
                if (equals <= 0) {
                    QTextStream(stderr) << "A setting is -name=value: " << setting << "\n";
                    return 2;
                }
                overrides.emplace_back(setting.left(equals).toUtf8(), setting.mid(equals + 1).toUtf8());
            }
        } else if (arg == QLatin1String("--pauses"))
            pauses = true;
        else if (!arg.startsWith(QLatin1String("--")))
            folderPath = arg;
    }
    QTextStream out(stdout);
    if (folderPath.isEmpty()) {
        out << "No recordings given (a folder argument or STOWLY_SPEECH_CORPUS): nothing measured.\n";
        return 0;
    }
    const QDir folder(folderPath);
    QFile refs(folder.filePath(QStringLiteral("refs.tsv")));
    if (!refs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        out << "Cannot read " << refs.fileName() << "\n";
        return 1;
    }
    std::vector<Item> items;
    double audioSeconds = 0;
    for (const QString& line : QString::fromUtf8(refs.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        Item item{line.left(tab), line.mid(tab + 1).trimmed(), {}, 0, {}};
        if (!readItem(folder, item)) {
            out << "Cannot read " << item.file << "\n";
            return 1;
        }
        audioSeconds += double(item.samples.size()) / double(item.rate);
        items.push_back(std::move(item));
    }
    int referenceWords = 0;
    for (const Item& item : items)
        referenceWords += int(wordsOf(item.reference).size());
    for (const auto& [name, value] : overrides)
        out << "setting " << name << " " << value << "\n";
    out << items.size() << " recordings, " << QString::number(audioSeconds, 'f', 1) << " s, " << referenceWords
        << " words\n";
    out.flush();
    if (pauses) {
        for (const Item& item : items)
            listPauses(out, item);
        return 0;
    }

    struct Column {
        QString name;
        std::vector<Outcome> outcomes;
    };
    std::vector<Column> columns;
    for (const QString& path : paths) {
        for (const QString& pass : passes) {
            Column column{path + QLatin1Char(' ') + pass, {}};
            std::unique_ptr<platform::linux_::PocketsphinxModel> model;
            std::unique_ptr<WholeDecoder> whole;
            for (size_t i = 0; i < items.size(); ++i) {
                const Item& item = items[i];
                if (!model || pass == QLatin1String("cold")) {
                    model = std::make_unique<platform::linux_::PocketsphinxModel>(
                        platform::linux_::PocketsphinxModel::defaultModelDirectory(), overrides);
                    if (settings.decoders > 0)
                        model->setMostDecoders(settings.decoders);
                    if (settings.randomTurns)
                        model->forceRandomTurns(settings.randomTurns++);
                }
                if (path == QLatin1String("whole")) {
                    if (!whole || pass == QLatin1String("cold"))
                        whole = std::make_unique<WholeDecoder>(overrides);
                    column.outcomes.push_back(transcribeWhole(*whole, item));
                } else if (path == QLatin1String("live"))
                    column.outcomes.push_back(transcribeLive(*model, item));
                else if (path == QLatin1String("note"))
                    column.outcomes.push_back(transcribeNotes(*model, {&item}).front());
                else if (path == QLatin1String("meeting"))
                    column.outcomes.push_back(transcribeNotes(*model, {&item, &items[(i + 1) % items.size()]}).front());
                else if (path == QLatin1String("recorded"))
                    column.outcomes.push_back(transcribeRecorded(*model, item));
                else
                    column.outcomes.push_back(transcribeFile(*model, folder.filePath(item.file)));
            }
            columns.push_back(std::move(column));
        }
    }

    // A table of one cell a file and column.
    const auto perFile = [&](const QString& title, const std::function<QString(size_t, const Outcome&)>& cell) {
        out << "\nper file, " << title << ":\n";
        out << QStringLiteral("%1").arg(QStringLiteral("file"), -30);
        for (const Column& c : columns)
            out << QStringLiteral("%1").arg(c.name, 14);
        out << "\n";
        for (size_t i = 0; i < items.size(); ++i) {
            out << QStringLiteral("%1").arg(items[i].file, -30);
            for (const Column& c : columns)
                out << QStringLiteral("%1").arg(cell(i, c.outcomes[i]), 14);
            out << "\n";
        }
    };
    perFile(QStringLiteral("words wrong (errors/words)"), [&](size_t i, const Outcome& o) {
        const QStringList reference = wordsOf(items[i].reference);
        return QStringLiteral("%1/%2").arg(wordErrors(reference, wordsOf(o.text))).arg(reference.size());
    });
    // Where the waits come from.
    perFile(QStringLiteral("end of audio to text / text still while talking (ms)"), [](size_t, const Outcome& o) {
        return QStringLiteral("%1/%2").arg(o.waitMs, 0, 'f', 0).arg(o.standStillMs, 0, 'f', 0);
    });
    // Words wrong per group, per set and in all, for each column.
    std::map<QString, int> groupWords;
    for (const Item& item : items)
        groupWords[groupOf(item.file)] += int(wordsOf(item.reference).size());
    out << "\nper group, words wrong %:\n";
    out << QStringLiteral("%1").arg(QStringLiteral("group (words)"), -30);
    for (const Column& c : columns)
        out << QStringLiteral("%1").arg(c.name, 14);
    out << "\n";
    std::vector<std::pair<QString, std::function<bool(const QString&)>>> rows;
    for (const auto& [group, words] : groupWords)
        rows.emplace_back(group, [g = group](const QString& other) { return other == g; });
    rows.emplace_back(QStringLiteral("set one"), [](const QString& g) { return inSetOne(g); });
    rows.emplace_back(QStringLiteral("set two"), [](const QString& g) { return !inSetOne(g); });
    rows.emplace_back(QStringLiteral("all"), [](const QString&) { return true; });
    for (const auto& [name, belongs] : rows) {
        int words = 0;
        for (const Item& item : items)
            words += belongs(groupOf(item.file)) ? int(wordsOf(item.reference).size()) : 0;
        out << QStringLiteral("%1").arg(QStringLiteral("%1 (%2)").arg(name).arg(words), -30);
        for (const Column& c : columns) {
            int errors = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                if (belongs(groupOf(items[i].file)))
                    errors += wordErrors(wordsOf(items[i].reference), wordsOf(c.outcomes[i].text));
            }
            out << QStringLiteral("%1").arg(100.0 * errors / std::max(words, 1), 14, 'f', 1);
        }
        out << "\n";
    }
    out << "\nheard (" << (columns.empty() ? QString() : columns.front().name) << "):\n";
    if (!columns.empty()) {
        for (size_t i = 0; i < items.size(); ++i)
            out << "  " << items[i].file << ": " << columns.front().outcomes[i].text << "\n";
    }
    out << "\n";
    for (const Column& c : columns) {
        int errors = 0;
        int failures = 0;
        std::vector<double> waits;
        std::vector<double> standStills;
        double decodeSeconds = 0;
        double cpuSeconds = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            errors += wordErrors(wordsOf(items[i].reference), wordsOf(c.outcomes[i].text));
            failures += c.outcomes[i].failed ? 1 : 0;
            waits.push_back(c.outcomes[i].waitMs);
            standStills.push_back(c.outcomes[i].standStillMs);
            decodeSeconds += c.outcomes[i].decodeSeconds;
            cpuSeconds += c.outcomes[i].cpuSeconds;
        }
        out << QStringLiteral("%1  words wrong %2 % (%3/%4)  end of audio to text: median %5 ms, slowest %6 ms")
                   .arg(c.name, -10)
                   .arg(100.0 * errors / std::max(referenceWords, 1), 0, 'f', 1)
                   .arg(errors)
                   .arg(referenceWords)
                   .arg(median(waits), 0, 'f', 0)
                   .arg(*std::max_element(waits.begin(), waits.end()), 0, 'f', 0);
        if (decodeSeconds > 0)
            out << QStringLiteral("  real-time factor %1").arg(decodeSeconds / audioSeconds, 0, 'f', 2);
        if (cpuSeconds > 0)
            out << QStringLiteral("  CPU a second of audio %1 s").arg(cpuSeconds / audioSeconds, 0, 'f', 3);
        if (c.name.startsWith(QLatin1String("note")) || c.name.startsWith(QLatin1String("meeting")))
            out << QStringLiteral("  text still while talking: median %1 ms, longest %2 ms")
                       .arg(median(standStills), 0, 'f', 0)
                       .arg(*std::max_element(standStills.begin(), standStills.end()), 0, 'f', 0);
        int one = 0;
        int two = 0;
        int sentences = 0;
        for (const Outcome& o : c.outcomes) {
            const auto [o1, o2] = shortSentences(o.text);
            one += o1;
            two += o2;
            sentences += int(o.text.count(QRegularExpression(QStringLiteral("[.?!](\\s|$)"))));
        }
        out << QStringLiteral("  sentences %1, of one word %2, of two %3").arg(sentences).arg(one).arg(two);
        if (failures)
            out << "  failed: " << failures;
        out << "\n";
    }
    return 0;
}
