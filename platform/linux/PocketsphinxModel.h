#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::linux_ {

// The installed English speech model, loaded at most once per process and shared by dictation's file
// transcription and the live recognition of notes: one decoder (about 100 MB; a second would cost 70 MB more)
// serves every stream.
//
// Each utterance is decoded on its own merits, whatever the decoder heard before and from whichever stream. Every
// stream has a front end of its own (its noise estimate and silence detection), and an utterance's features are
// normalised by the mean of its own frames: in a finished file the mean of the whole utterance, else the mean of
// its first 1.5 s (of all of it when shorter), after which it is decoded while it is spoken.
//
// One thread does all decoding. A stream keeps the decoder for the length of one utterance (silence ends it);
// between utterances another stream with waiting speech takes its turn, so a meeting's two channels and a dictation
// can run together. A stream that can be interrupted (a live note channel) gives the decoder up when another
// stream's speech has waited half a second (at a quiet frame if one comes soon), and takes up its utterance at its
// next turn from the start of the last word it had heard.
class PocketsphinxModel {
public:
    // What one stream hears of its audio; called on the decoding thread.
    struct Listener {
        // The words of the utterance being decoded, each time they change (only for streams that ask for them).
        std::function<void(const QString& words)> hypothesis;
        // An utterance ended with these words (lower-case words as the model spells them; never empty unless
        // hypotheses were shown, which it then replaces).
        std::function<void(const QString& words)> utterance;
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
        // Give the decoder up in the middle of an utterance when another stream's speech waits (live notes). A stream
        // that may not be interrupted (dictation) is served first.
        bool interruptible = false;
        // Decode an utterance only once it is complete (a finished file): its features are normalised by the mean
        // of all its frames, as the model was trained.
        bool wholeUtterances = false;
    };

    // Decoder settings as name and value, e.g. {"-lw", "8"}, as the library's command line spells them.
    using Settings = std::vector<std::pair<QByteArray, QByteArray>>;

    static QString defaultModelDirectory();
    // The settings the application decodes with, over the library's own defaults.
    static Settings settings();

    // `overrides` replace or add to settings() (the accuracy benchmark tries other values with them).
    explicit PocketsphinxModel(QString directory = defaultModelDirectory(), Settings overrides = {});
    ~PocketsphinxModel();
    PocketsphinxModel(const PocketsphinxModel&) = delete;
    PocketsphinxModel& operator=(const PocketsphinxModel&) = delete;

    // Whether the model's files are installed; loads nothing.
    bool isInstalled() const;
    bool isLoaded() const;

    // Loads the model unless it is loaded already; blocks until it is. Concurrent callers share one load; after a
    // failure the next call tries again. Answers false with a message the user can be shown.
    bool load(QString* error);

    // A stream that gathers audio; it is decoded once started.
    std::shared_ptr<Stream> makeStream();
    // Starts decoding `stream` (made by this model), loading the model first when needed. Its listener is called
    // until it finishes, fails or is cancelled.
    void start(const std::shared_ptr<Stream>& stream, Listener listener, Decoding decoding);

    struct Core;

private:
    struct Decoder;

    void run();

    const QString m_directory;
    const Settings m_overrides;
    mutable std::mutex m_loadMutex;
    void* m_decoder = nullptr;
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
