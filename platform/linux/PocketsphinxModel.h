#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::linux_ {

class LanguageModelCopies;
class PocketsphinxDecoder;

// The installed English speech model, shared by dictation's file transcription and the live recognition of notes.
//
// Each utterance is decoded on its own merits, whatever the decoder heard before and from whichever stream. Every
// stream has a front end of its own (its noise estimate and silence detection), and an utterance's features are
// normalised by the mean of its own frames: in a finished file the mean of the whole utterance; while it is spoken,
// the mean of its first 0.3 s, then of twice as many frames each time it has doubled, decoding it again from its
// start (DecoderTurns), so that its final words come from a mean of at least half of it; those means are drawn
// towards the model's own initial mean, which steadies a mean over little speech.
//
// One thread does all decoding. Streams that speak at the same time (a meeting's two sides, a dictation during a
// meeting) are each decoded by a decoder of their own, one utterance whole at a time (DecoderTurns): a decoder costs
// about 81 MB (47 MB when it shares a copy of the language model, below), made when a second stream first speaks and
// let go when it finishes. A stream decoded again as its utterances grow (a voice note, a meeting's side) has a second
// decoder while it is decoded, on which the new pass catches up while the one it replaces keeps showing words: a voice
// note holds two decoders, a meeting three (its sides share the second).
//
// What decoders share: the library loads its acoustic model (5 MB), dictionary (15 MB, of the words its language
// model knows) and search tables (27 MB) into each decoder, and offers no way to share them; its language model
// (34 MB) can be handed to several. That one is read-only once loaded but for a cache scoring writes into it (see
// SharedLanguageModel), so decoders sharing a copy take turns in the library. The first two decoders have a copy each
// and decode side by side; a third or fourth (a meeting's spare, a dictation during a meeting) shares the copy fewer
// decoders search. Memory is bounded by having few decoders, by sharing those copies, and by giving back to the
// system what finished utterances, streams and decoders let go.
class PocketsphinxModel {
public:
    // What one stream hears of its audio; called on the decoding thread.
    struct Listener {
        // The words of the utterance being decoded, each time they change (only for streams that ask for them).
        // `pause` is the utterance's pause, as below, with its first word where the decoder places it so far.
        std::function<void(const QString& words, double pause)> hypothesis;
        // An utterance ended with these words (lower-case words as the model spells them; never empty unless
        // hypotheses were shown, which it then replaces). `pause` is the silence in seconds from the last word of
        // the stream's last utterance that had words to this one's first word, as the decoder placed them (for the
        // first utterance, from the start of the audio). An utterance without words is heard as part of the silence.
        std::function<void(const QString& words, double pause)> utterance;
        // After endAudio(): everything was decoded. Nothing follows.
        std::function<void()> finished;
        // The model could not be loaded; nothing follows.
        std::function<void(const QString& message)> failed;
    };

    class Stream;

    // How a stream is decoded.
    struct Decoding {
        // Deliver the words of the utterance being decoded as they change.
        bool hypotheses = false;
        // A live note's channel, which may wait behind others when decoders are short; a stream that is not
        // (dictation) is served first.
        bool interruptible = false;
        // Decode an utterance only once it is complete (a finished file): its features are normalised by the mean
        // of all its frames, as the model was trained.
        bool wholeUtterances = false;
        // Decode each utterance once, as it is spoken, so that its words are ready as soon as its audio ends (a
        // dictation); see DecoderTurns::Side::onePass.
        bool onePass = false;
    };

    // Decoder settings as name and value, e.g. {"-lw", "8"}, as the library's command line spells them.
    using Settings = std::vector<std::pair<QByteArray, QByteArray>>;

    static QString defaultModelDirectory();
    // The settings the application decodes with, over the library's own defaults.
    static Settings settings();

    // `overrides` replace or add to settings() (the accuracy benchmark tries other values with them).
    explicit PocketsphinxModel(QString directory = defaultModelDirectory(), Settings overrides = {});
    // How long the destructor waits for the decoding thread to end. A thread still inside the library then (ending a
    // long utterance takes seconds on a busy machine) is left to finish on its own, holding nothing of the model's:
    // whoever ends the process has kept what was not decoded (see NoteRecordingManager::finishNow) and need not wait
    // for words nobody will read.
    static constexpr std::chrono::milliseconds exitWait{150};
    // Before the first start: at most this many decoders at once (4 unless set); past that, streams take turns at
    // the ends of utterances, and passes begun again wait on the stream's own decoder.
    void setMostDecoders(size_t count);
    // Before the first start, for measurement only: turns are handed over and utterances ended at random frames.
    void forceRandomTurns(unsigned seed);
    ~PocketsphinxModel();
    PocketsphinxModel(const PocketsphinxModel&) = delete;
    PocketsphinxModel& operator=(const PocketsphinxModel&) = delete;

    // What gives freed memory back to the system (malloc_trim unless set); before the first start. It is called on the
    // decoding thread once utterances have ended or decoders or streams were let go, at most once a second while
    // decoding goes on: a meeting is never idle for long, and what the threads' memory pools keep of each utterance
    // (its search's tables, its lattice) would otherwise grow with its length.
    void setGiveBack(std::function<void()> giveBack);
    // Copies of the language model the decoders made now search.
    size_t languageModelCopies() const;
    // Copies of the language model loaded for decoders that decode side by side; decoders past these share them.
    static constexpr size_t languageModelsApart = 2;

    // Whether the model's files are installed; loads nothing.
    bool isInstalled() const;
    bool isLoaded() const;

    // Loads the model unless it is loaded already; blocks until it is. Concurrent callers share one load; after a
    // failure the next call tries again. Answers false with a message the user can be shown.
    bool load(QString* error);

    // A decoder of its own, configured as the model's (null when the model cannot be loaded).
    std::unique_ptr<PocketsphinxDecoder> makeDecoder() const;

    // A stream that gathers audio; it is decoded once started.
    std::shared_ptr<Stream> makeStream();
    // Starts decoding `stream` (made by this model), loading the model first when needed. Its listener is called
    // until it finishes, fails or is cancelled.
    void start(const std::shared_ptr<Stream>& stream, Listener listener, Decoding decoding);

    struct Core;

private:
    struct FrontEnd;

    void run(std::shared_ptr<Core> core);
    static std::unique_ptr<PocketsphinxDecoder> makeDecoder(const QString& directory, int dictionary,
                                                            const Settings& overrides,
                                                            LanguageModelCopies& languageModels);

    const QString m_directory;
    const Settings m_overrides;
    size_t m_mostDecoders = 4;
    unsigned m_randomTurns = 0;
    std::function<void()> m_giveBack;
    // Shared with the decoding thread, which may outlive the model (see exitWait).
    std::shared_ptr<LanguageModelCopies> m_languageModels;
    // A memory file holding the lines of the pronouncing dictionary whose words the language model knows, made by
    // the first load (-1 until then, or when it could not be made: decoders then read the whole dictionary).
    std::atomic<int> m_dictionary{-1};
    mutable std::mutex m_loadMutex;
    // The decoder made by the load, until the decoding thread takes it; the configuration every front end is made
    // from (a cmd_ln_t*), set once loaded.
    std::unique_ptr<PocketsphinxDecoder> m_firstDecoder;
    void* m_frontEndConfiguration = nullptr;
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

// The audio of one recognition. Appending and ending may come from any thread; they only copy and signal.
class PocketsphinxModel::Stream {
public:
    struct State;

    explicit Stream(std::shared_ptr<Core> core);
    ~Stream();

    // Interleaved samples in -1..1. The first buffer sets the stream's format; a buffer of another is dropped.
    void append(const float* samples, qsizetype frames, int channels, int sampleRate);
    void endAudio();
    // Stops decoding; once cancel() has returned no listener call of this stream is made (one already running on
    // the calling thread excepted).
    void cancel();

    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<Core> m_core;
    std::shared_ptr<State> m_state;
};

} // namespace platform::linux_
