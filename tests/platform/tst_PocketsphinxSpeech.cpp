/*
 * Runs the installed English Pocketsphinx model on speech made by the flite synthesiser and
 * reshaped by sox, through each way into it: the loader's file pipeline, recognizer tasks fed
 * through requests, a live transcription fed alongside a WaveFileWriter, and the model's own
 * streams with listeners. Helpers speak text into WAV files, read them back as interleaved float
 * samples or as raw bytes of a given capture format, feed requests in 1024-frame buffers, and
 * collect handler calls under a mutex because they arrive from the recognizer's thread. Checks
 * measure words with wordAccuracy at 0.8 against the text that was spoken, or compare two
 * transcriptions of the same audio exactly. flite and sox are run by name, so both must be on the
 * search path.
 */
#include "dictation/WaveFileWriter.h"
#include "platform/linux/PocketsphinxModel.h"
#include "platform/linux/PocketsphinxSpeech.h"

#include "WordAccuracy.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The reference text for wordAccuracy in most tests, and the words fed to flite.
const QString sentence = QStringLiteral("please make a shopping list of apples and pears");
// Shares no words with `sentence`, so when two streams are heard together a mix-up shows in either
// one's accuracy.
const QString otherSentence = QStringLiteral("we should meet at the office tomorrow morning");

// Joins each segment's text with one space; an empty list gives an empty string, which then fails
// any accuracy check.
QString joined(const QList<platform::TranscriptionPipelineResult>& results) {
    QStringList texts;
    for (const auto& r : results)
        texts.append(r.text);
    return texts.join(QLatin1Char(' '));
}

// Speaks `text` into a WAV file; with a rate and channel count other than the voice's own (16 kHz mono), the
// file is converted to them.
QString speak(const QTemporaryDir& dir, const QString& name, const QString& text, int rate = 0, int channels = 0) {
    // The "-voice" suffix keeps flite's output apart from the converted file named after `name`
    // alone.
    const QString spoken = dir.filePath(name + QStringLiteral("-voice.wav"));
    // A non-zero exit from flite (or flite not being found) gives an empty path, which callers
    // check.
    if (QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"),
                                                    QStringLiteral("-t"), text, QStringLiteral("-o"), spoken}) != 0)
        return {};
    // A rate of 0 keeps flite's own file, whatever `channels` is.
    if (!rate)
        return spoken;
    const QString converted = dir.filePath(name + QStringLiteral(".wav"));
    // With -r and -c before the output path, sox resamples and remixes into the named file.
    if (QProcess::execute(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QString::number(rate),
                                                  QStringLiteral("-c"), QString::number(channels), converted}) != 0)
        return {};
    return converted;
}

// Interleaved float samples with their layout; a file that cannot be opened leaves both counts at
// 0 and no samples.
struct Audio {
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
};

Audio readAudio(const QString& path) {
    SF_INFO info{};
    Audio audio;
    // encodeName gives the path in the local file-system encoding libsndfile expects.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return audio;
    // One float per channel per frame, e.g. 2 s of 44.1 kHz stereo is 88200 frames and 176400
    // floats.
    audio.samples.resize(size_t(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    return audio;
}

// Speech as a microphone of the given format would deliver it: the frames' bytes, interleaved.
struct Captured {
    platform::AudioFormat format;
    std::vector<unsigned char> bytes;

    // Integer division drops a partial trailing frame; an empty capture gives 0, which the callers
    // check.
    qint64 frames() const { return qint64(bytes.size()) / format.bytesPerFrame(); }
};

// sox converts the voice into exactly the wanted format, and libsndfile's reader for that sample
// type then copies the samples unchanged into the byte buffer, as a microphone of that format
// would lay them out.
Captured capture(const QTemporaryDir& dir, const QString& text, const platform::AudioFormat& format) {
    Captured captured{format, {}};
    const QString spoken = speak(dir, QStringLiteral("voice"), text);
    const QString converted = dir.filePath(QStringLiteral("captured.wav"));
    // Bits per sample come from the format: int16 gives "-b 16", int32 and float32 give "-b 32",
    // with the encoding chosen by float or not.
    const bool isFloat = format.sampleFormat == platform::SampleFormat::float32;
    if (spoken.isEmpty() ||
        QProcess::execute(QStringLiteral("sox"),
                          {spoken, QStringLiteral("-r"), QString::number(format.sampleRate), QStringLiteral("-c"),
                           QString::number(format.channelCount), QStringLiteral("-e"),
                           isFloat ? QStringLiteral("floating-point") : QStringLiteral("signed-integer"),
                           QStringLiteral("-b"), QString::number(format.bytesPerSample() * 8), converted}) != 0)
        return captured;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(converted).constData(), SFM_READ, &info);
    if (!file)
        return captured;
    // Sized per frame so that each sf_readf_* call below, which writes frames times channels
    // samples, fits exactly.
    captured.bytes.resize(size_t(info.frames) * size_t(format.bytesPerFrame()));
    switch (format.sampleFormat) {
    case platform::SampleFormat::int16:
        // The cast reuses the byte buffer as native 16-bit samples; the int and float cases do the
        // same for 32-bit samples.
        sf_readf_short(file, reinterpret_cast<short*>(captured.bytes.data()), info.frames);
        break;
    case platform::SampleFormat::int32:
        sf_readf_int(file, reinterpret_cast<int*>(captured.bytes.data()), info.frames);
        break;
    case platform::SampleFormat::float32:
        sf_readf_float(file, reinterpret_cast<float*>(captured.bytes.data()), info.frames);
        break;
    }
    sf_close(file);
    return captured;
}

// Appends the audio in buffers of 1024 frames, as a microphone tap would, followed by a second of silence.
void feed(platform::SpeechAudioRequest& request, const Audio& audio) {
    constexpr qsizetype frames = 1024;
    // Frames rather than samples, so each buffer holds whole frames of every channel.
    const qsizetype total = qsizetype(audio.samples.size()) / audio.channels;
    // The last buffer is what remains, e.g. 2500 frames go as 1024, 1024 and 452.
    for (qsizetype at = 0; at < total; at += frames)
        request.appendAudio(audio.samples.data() + at * audio.channels, std::min(frames, total - at), audio.channels,
                            audio.rate);
    // One second is rate times channels samples, e.g. 16000 zeros at 16 kHz mono; it gives the
    // last words a pause after them, though the request stays open until the caller ends its
    // audio.
    const std::vector<float> silence(size_t(audio.rate * audio.channels), 0.0f);
    request.appendAudio(silence.data(), audio.rate, audio.channels, audio.rate);
}

// Everything a task's handler was given, from the recognizer's thread.
struct Heard {
    // Guards both lists: the handler writes from the recognizer's thread while the test thread
    // reads.
    QMutex mutex;
    QList<platform::SpeechRecognitionResult> results;
    QStringList errors;

    platform::SpeechResultHandler handler() {
        return [this](const std::optional<platform::SpeechRecognitionResult>& result,
                      const std::optional<QString>& error) {
            QMutexLocker lock(&mutex);
            // A call may carry a result, an error or both; each that is present is recorded.
            if (result)
                results.append(*result);
            if (error)
                errors.append(*error);
        };
    }
    // Only the last result is checked, so this turns true at the first call that delivers a final
    // result.
    bool hasFinal() {
        QMutexLocker lock(&mutex);
        return !results.isEmpty() && results.last().isFinal;
    }
    // Results plus errors, used to wait for the first call of any kind.
    int count() {
        QMutexLocker lock(&mutex);
        return int(results.size() + errors.size());
    }
};

} // namespace

// The installed English model decoding speech made by a voice synthesiser.
class tst_PocketsphinxSpeech : public QObject {
    Q_OBJECT
private slots:
    void transcribesAFileInAnyFormat_data();
    void transcribesAFileInAnyFormat();
    void unreadableInputIsAnError_data();
    void unreadableInputIsAnError();
    void aMissingModelFailsToLoadAndLoadsOnceInstalled();
    void onlyEnglishHasARecognizer_data();
    void onlyEnglishHasARecognizer();
    void streamingGivesPartialsThenTheSentence();
    void twoStreamsAtOnceEachHearTheirOwnSpeech();
    void aStreamWhoseAudioStopsMidSpeechLetsTheOthersOn();
    void aCancelledTaskHearsNothingMore_data();
    void aCancelledTaskHearsNothingMore();
    void aModelEndedInLongSpeechTellsWhoeverWaits();
    void aLiveTranscriptionHearsWhatTheFinishedFileHolds_data();
    void aLiveTranscriptionHearsWhatTheFinishedFileHolds();
    void aLiveTranscriptionThatMissedAudioSaysSo_data();
    void aLiveTranscriptionThatMissedAudioSaysSo();
    void anUtteranceIsHeardTheSameFirstAndAfterOtherSpeech_data();
    void anUtteranceIsHeardTheSameFirstAndAfterOtherSpeech();
    void sentencesEndWhereTheSpeakerPausedLong_data();
    void sentencesEndWhereTheSpeakerPausedLong();
    void longSpeechWithoutAPauseIsCutForANote_data();
    void longSpeechWithoutAPauseIsCutForANote();
    void memoryIsGivenBackAsUtterancesEndWhileAStreamIsHeard();
    void streamsHeardTogetherHearWhatEachHearsAlone();
};

void tst_PocketsphinxSpeech::transcribesAFileInAnyFormat_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // 0 for both columns makes speak keep flite's own 16 kHz mono file.
    QTest::newRow("voice's own 16 kHz mono") << 0 << 0;
    QTest::newRow("44.1 kHz stereo") << 44100 << 2;
    QTest::newRow("48 kHz mono") << 48000 << 1;
}

void tst_PocketsphinxSpeech::transcribesAFileInAnyFormat() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QTemporaryDir dir;
    const QString path = speak(dir, QStringLiteral("speech"), sentence, rate, channels);
    QVERIFY(!path.isEmpty());
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    platform::TranscriptionPipelineConfig config;
    // "base.en" is the name the loader loads this model under; "large-v3" in a later test is one
    // it does not have.
    config.model = QStringLiteral("base.en");

    auto loaded = loader.load(config);
    // The loader answers with either a pipeline or a TranscriptionError.
    QVERIFY(std::holds_alternative<std::shared_ptr<platform::TranscriptionPipeline>>(loaded));
    auto pipeline = std::get<std::shared_ptr<platform::TranscriptionPipeline>>(loaded);
    // Default options; the three formats differ only in the file, so the pipeline must convert
    // rate and channels itself.
    const auto outcome = pipeline->transcribe(path, {});
    QVERIFY(std::holds_alternative<QList<platform::TranscriptionPipelineResult>>(outcome));
    const QString heard = joined(std::get<QList<platform::TranscriptionPipelineResult>>(outcome));
    qInfo() << "heard:" << heard;
    QVERIFY2(wordAccuracy(sentence, heard) >= 0.8, qPrintable(heard));
}

// Each row must end in an error, either when the model loads or when the file is transcribed.
void tst_PocketsphinxSpeech::unreadableInputIsAnError_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("language");
    QTest::newRow("missing file") << "base.en"
                                  << "missing.wav"
                                  << "en";
    QTest::newRow("not audio") << "base.en"
                               << "text.wav"
                               << "en";
    QTest::newRow("another language") << "base.en"
                                      << "speech"
                                      << "de";
    QTest::newRow("a model that is not installed") << "large-v3"
                                                   << "speech"
                                                   << "en";
}

void tst_PocketsphinxSpeech::unreadableInputIsAnError() {
    QFETCH(QString, model);
    QFETCH(QString, file);
    QFETCH(QString, language);
    QTemporaryDir dir;
    QString path = dir.filePath(file);
    // Only the "speech" rows get real audio; the others point at a missing file or at the text
    // file written below.
    if (file == QLatin1String("speech"))
        path = speak(dir, file, sentence);
    // Written for every row, though only the "not audio" row reads it.
    QFile text(dir.filePath(QStringLiteral("text.wav")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is no audio");
    text.close();
    platform::linux_::PocketsphinxModel speech;
    platform::linux_::PocketsphinxTranscriptionLoader loader(speech);
    platform::TranscriptionPipelineConfig config;
    config.model = model;

    auto loaded = loader.load(config);
    QString error;
    // A load error is what the "large-v3" row expects; every other row must load and then fail in
    // transcribe.
    if (const auto* failed = std::get_if<platform::TranscriptionError>(&loaded)) {
        error = failed->description;
    } else {
        platform::TranscriptionOptions options;
        options.language = language;
        const auto outcome =
            std::get<std::shared_ptr<platform::TranscriptionPipeline>>(loaded)->transcribe(path, options);
        QVERIFY(std::holds_alternative<platform::TranscriptionError>(outcome));
        error = std::get<platform::TranscriptionError>(outcome).description;
    }
    // Only a non-empty description is required, not its wording.
    QVERIFY(!error.isEmpty());
}

void tst_PocketsphinxSpeech::aMissingModelFailsToLoadAndLoadsOnceInstalled() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("model"));
    // A folder that does not exist yet, so the first load must fail.
    platform::linux_::PocketsphinxModel model(folder);
    QString error;
    QVERIFY(!model.load(&error));
    // The error names the folder it looked in.
    QVERIFY(error.contains(folder));
    QVERIFY(!model.isLoaded());

    // A failed load leaves nothing behind: once the files are there the next attempt loads them.
    QVERIFY(QFile::link(platform::linux_::PocketsphinxModel::defaultModelDirectory(), folder));
    // Loading again at the same path succeeds, so the failed attempt was not remembered.
    QVERIFY(model.load(&error));
    QVERIFY(model.isLoaded());
}

void tst_PocketsphinxSpeech::onlyEnglishHasARecognizer_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("recognizes");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << true;
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << true;
    // The C locale counts as English here and gets a recognizer.
    QTest::newRow("C / POSIX") << QLocale::c() << true;
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << false;
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << false;
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << false;
}

void tst_PocketsphinxSpeech::onlyEnglishHasARecognizer() {
    QFETCH(QLocale, locale);
    QFETCH(bool, recognizes);
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(locale);
    QCOMPARE(recognizer != nullptr, recognizes);
    if (recognizer) {
        // Every recognizer given out must say it is available and works on the device.
        QVERIFY(recognizer->isAvailable());
        QVERIFY(recognizer->supportsOnDeviceRecognition());
    }
    // Asking is cheap: nothing was loaded for it.
    QVERIFY(!model.isLoaded());
}

void tst_PocketsphinxSpeech::streamingGivesPartialsThenTheSentence() {
    QTemporaryDir dir;
    // 48 kHz mono, so the request must resample to the model's rate as the audio arrives.
    const Audio audio = readAudio(speak(dir, QStringLiteral("speech"), sentence, 48000, 1));
    QVERIFY(!audio.samples.empty());
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(recognizer);
    Heard heard;

    // Default options; partial results are still expected below.
    const auto request = recognizer->makeRequest({});
    const auto task = recognizer->recognitionTask(request, heard.handler());
    QVERIFY(task);
    feed(*request, audio);
    // Ending the audio is what lets the final result arrive; QTRY then processes events while it
    // waits, up to 30 s.
    request->endAudio();
    QTRY_VERIFY_WITH_TIMEOUT(heard.hasFinal(), 30000);

    // Held while reading, since the handler can still be called.
    QMutexLocker lock(&heard.mutex);
    QCOMPARE(heard.errors, QStringList());
    // At least three results: two or more partials before the final.
    QVERIFY2(heard.results.size() >= 3, "partial results arrive before the final one");
    // Only the last result may be final.
    for (qsizetype i = 0; i + 1 < heard.results.size(); ++i)
        QVERIFY(!heard.results[i].isFinal);
    const QString final = heard.results.last().formattedString;
    qInfo() << "final:" << final;
    // Written as a sentence; the words while it was spoken were capitalised but not yet ended.
    QCOMPARE(final, u"Please make a shopping list of apples and pears."_s);
    const QString spoken = heard.results.first().formattedString;
    // The first partial already starts with a capital but has no full stop yet.
    QVERIFY2(spoken.at(0).isUpper() && !spoken.endsWith(QLatin1Char('.')), qPrintable(spoken));
}

void tst_PocketsphinxSpeech::twoStreamsAtOnceEachHearTheirOwnSpeech() {
    QTemporaryDir dir;
    const Audio first = readAudio(speak(dir, QStringLiteral("first"), sentence, 48000, 1));
    // flite's own 16 kHz, against 48 kHz for the first stream.
    const Audio second = readAudio(speak(dir, QStringLiteral("second"), otherSentence));
    QVERIFY(!first.samples.empty() && !second.samples.empty());
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    Heard heardFirst;
    Heard heardSecond;
    const auto firstRequest = recognizer->makeRequest({});
    const auto secondRequest = recognizer->makeRequest({});
    const auto firstTask = recognizer->recognitionTask(firstRequest, heardFirst.handler());
    const auto secondTask = recognizer->recognitionTask(secondRequest, heardSecond.handler());

    // A meeting's two sides: both streams get their audio at the same time.
    constexpr qsizetype frames = 1024;
    const qsizetype firstTotal = qsizetype(first.samples.size());
    const qsizetype secondTotal = qsizetype(second.samples.size());
    // Each step gives the first stream 3072 samples at 48 kHz and the second 1024 at 16 kHz, 64 ms
    // of speech each, so both sides advance in step; a stream whose audio is used up gets nothing
    // more.
    for (qsizetype a = 0, b = 0; a < firstTotal || b < secondTotal; a += frames * 3, b += frames) {
        if (a < firstTotal)
            firstRequest->appendAudio(first.samples.data() + a, std::min(frames * 3, firstTotal - a), 1, first.rate);
        if (b < secondTotal)
            secondRequest->appendAudio(second.samples.data() + b, std::min(frames, secondTotal - b), 1, second.rate);
    }
    firstRequest->endAudio();
    secondRequest->endAudio();
    QTRY_VERIFY_WITH_TIMEOUT(heardFirst.hasFinal() && heardSecond.hasFinal(), 30000);

    // The final result of each stream is checked against its own sentence.
    const QString firstText = heardFirst.results.last().formattedString;
    const QString secondText = heardSecond.results.last().formattedString;
    qInfo() << "first:" << firstText << "second:" << secondText;
    QVERIFY2(wordAccuracy(sentence, firstText) >= 0.8, qPrintable(firstText));
    QVERIFY2(wordAccuracy(otherSentence, secondText) >= 0.8, qPrintable(secondText));
}

void tst_PocketsphinxSpeech::aStreamWhoseAudioStopsMidSpeechLetsTheOthersOn() {
    QTemporaryDir dir;
    const Audio stalled = readAudio(speak(dir, QStringLiteral("stalled"), otherSentence));
    const Audio audio = readAudio(speak(dir, QStringLiteral("speech"), sentence));
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    Heard heardStalled;
    Heard heard;

    // The first stream's audio stops in the middle of its speech (its source went quiet) and never ends.
    const auto stalledRequest = recognizer->makeRequest({});
    const auto stalledTask = recognizer->recognitionTask(stalledRequest, heardStalled.handler());
    // Half the samples, with no trailing silence and no endAudio: the stream stops in mid-speech.
    stalledRequest->appendAudio(stalled.samples.data(), qsizetype(stalled.samples.size()) / 2, 1, stalled.rate);
    // Waiting for its first callback shows the stalled stream is being decoded before the second
    // one starts.
    QTRY_VERIFY_WITH_TIMEOUT(heardStalled.count() > 0, 30000);

    const auto request = recognizer->makeRequest({});
    const auto task = recognizer->recognitionTask(request, heard.handler());
    feed(*request, audio);
    request->endAudio();
    // The second stream reaches its final result while the first is still open.
    QTRY_VERIFY_WITH_TIMEOUT(heard.hasFinal(), 30000);
    QVERIFY(wordAccuracy(sentence, heard.results.last().formattedString) >= 0.8);
    // Cancelled only at the end, after the second stream was fully heard.
    stalledTask->cancel();
}

void tst_PocketsphinxSpeech::aCancelledTaskHearsNothingMore_data() {
    QTest::addColumn<bool>("fromItsHandler");
    QTest::newRow("cancelled by its owner") << false;
    // As a live channel does when it rotates on a result.
    QTest::newRow("cancelled inside its own result handler") << true;
}

void tst_PocketsphinxSpeech::aCancelledTaskHearsNothingMore() {
    QFETCH(bool, fromItsHandler);
    QTemporaryDir dir;
    const Audio audio = readAudio(speak(dir, QStringLiteral("speech"), sentence));
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    Heard cancelled;
    Heard next;

    const auto request = recognizer->makeRequest({});
    // Set from recognitionTask's answer, which the handler may need before it is assigned; hence
    // the mutex and the null check in the handler.
    std::shared_ptr<platform::SpeechRecognitionTask> task;
    QMutex taskMutex;
    int heardBeforeCancel = 0;
    if (fromItsHandler) {
        const platform::SpeechResultHandler record = cancelled.handler();
        // The recorder is captured by value and everything else by reference, so `task` is read as
        // it is at the time of the call.
        task = recognizer->recognitionTask(request, [&, record](const auto& result, const auto& error) {
            record(result, error);
            QMutexLocker lock(&taskMutex);
            if (task)
                task->cancel();
        });
        {
            QMutexLocker lock(&taskMutex);
            QVERIFY(task);
        }
        feed(*request, audio);
        // The handler cancels its task on its first call, so exactly one call is expected from
        // then on.
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.count() > 0, 30000);
        heardBeforeCancel = 1;
    } else {
        task = recognizer->recognitionTask(request, cancelled.handler());
        feed(*request, audio);
        // Cancelled at once after feeding; whatever the handler got by now is the baseline nothing
        // may add to.
        task->cancel();
        heardBeforeCancel = cancelled.count();
    }
    // Ending the cancelled request's audio must not bring any more calls either.
    request->endAudio();

    // The decoder moves on to the next task; by the time that one has finished, the cancelled one is long done.
    const auto nextRequest = recognizer->makeRequest({});
    const auto nextTask = recognizer->recognitionTask(nextRequest, next.handler());
    feed(*nextRequest, audio);
    nextRequest->endAudio();
    QTRY_VERIFY_WITH_TIMEOUT(next.hasFinal(), 30000);
    // Still the baseline after a whole later task has finished.
    QCOMPARE(cancelled.count(), heardBeforeCancel);
    QVERIFY(wordAccuracy(sentence, next.results.last().formattedString) >= 0.8);
}

// The model ends (the process quits) while its decoding thread is deep in long speech without a pause: ending that
// utterance takes seconds, which the model's end does not wait for. The thread finishes on its own, with nothing of
// the model's, and the task that still waits for words is told recognition has stopped, nothing else.
void tst_PocketsphinxSpeech::aModelEndedInLongSpeechTellsWhoeverWaits() {
    QTemporaryDir dir;
    // Eight sentences joined by spaces, with no silence between them, for over 20 s of speech.
    const Audio audio = readAudio(speak(dir, QStringLiteral("long"), QStringList(8, sentence).join(u' ')));
    // 20 s of samples at the file's rate, e.g. 320000 at 16 kHz mono.
    QVERIFY(audio.samples.size() > size_t(20 * audio.rate));
    // Held by unique_ptr so it can be destroyed while the recognizer, request and task still
    // exist.
    auto model = std::make_unique<platform::linux_::PocketsphinxModel>();
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(*model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    Heard heard;
    platform::SpeechRequestOptions options;
    // Partials are asked for so that a callback arrives while the speech is still being decoded.
    options.shouldReportPartialResults = true;
    const auto request = recognizer->makeRequest(options);
    const auto task = recognizer->recognitionTask(request, heard.handler());
    feed(*request, audio);
    // No endAudio: the utterance is still open when the model goes.
    QTRY_VERIFY_WITH_TIMEOUT(heard.count() > 0, 30000);

    // Ends the model while the long utterance is still being decoded.
    model.reset();
    const auto told = [&] {
        QMutexLocker lock(&heard.mutex);
        return !heard.errors.isEmpty();
    };
    // Up to 60 s, since ending that utterance takes seconds.
    QTRY_VERIFY_WITH_TIMEOUT(told(), 60000);
    QMutexLocker lock(&heard.mutex);
    // Exactly one error, with this text, and nothing else reported as a failure.
    QCOMPARE(heard.errors, QStringList{u"Speech recognition has stopped."_s});
    // The words heard before stay partial; no final result is made of them.
    QVERIFY(!heard.results.last().isFinal);
}

void tst_PocketsphinxSpeech::aLiveTranscriptionHearsWhatTheFinishedFileHolds_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleFormat");
    // The sample format is stored as an int, as the column type, and turned back into the enum in
    // the test.
    QTest::newRow("16-bit, 44.1 kHz stereo") << 44100 << 2 << int(platform::SampleFormat::int16);
    QTest::newRow("float, 48 kHz mono") << 48000 << 1 << int(platform::SampleFormat::float32);
    QTest::newRow("32-bit, 16 kHz mono") << 16000 << 1 << int(platform::SampleFormat::int32);
}

// A recording made as dictation makes it: each buffer goes to the file and to the live transcription, on the
// capture's thread. What was heard live is what the finished file gives. The model is not loaded beforehand: the
// live transcription loads it while the audio comes in.
void tst_PocketsphinxSpeech::aLiveTranscriptionHearsWhatTheFinishedFileHolds() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, sampleFormat);
    // Fields in order: sample rate, channel count, sample format.
    const platform::AudioFormat format{rate, channels, platform::SampleFormat(sampleFormat)};
    QTemporaryDir dir;
    const Captured speech = capture(dir, sentence, format);
    QVERIFY(speech.frames() > 0);
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    platform::TranscriptionPipelineConfig config;
    config.model = QStringLiteral("base.en");
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    auto created = WaveFileWriter::create(path, format);
    QVERIFY(std::holds_alternative<std::unique_ptr<WaveFileWriter>>(created));
    const std::unique_ptr<WaveFileWriter> writer = std::move(std::get<std::unique_ptr<WaveFileWriter>>(created));

    // Started before anything has loaded the model, so the live transcription loads it while
    // buffers arrive.
    const auto live = loader.startLiveTranscription(config, format, {});
    QVERIFY(live);
    std::thread microphone([&] {
        constexpr qint64 frames = platform::AudioCapture::bufferFrames;
        // Four times as fast as a microphone: the decoding keeps no pace with it while the model loads.
        const auto interval = std::chrono::microseconds(frames * 1000000 / rate / 4);
        // Only whole buffers are sent; a partial one at the end goes to neither the file nor the
        // live transcription, so both hold the same frames.
        for (qint64 at = 0; at + frames <= speech.frames(); at += frames) {
            const platform::AudioBuffer buffer{speech.bytes.data() + at * format.bytesPerFrame(), frames, format};
            // A buffer reaches the live transcription only if the writer took it, keeping the two
            // identical.
            if (writer->write(buffer))
                live->append(buffer);
            std::this_thread::sleep_for(interval);
        }
    });
    // Joined before the file is closed, so no buffer is written after close.
    microphone.join();
    writer->close();
    // The live transcription's results are read only after its audio has ended.
    live->endAudio();
    const auto heardLive = live->results();
    QVERIFY(std::holds_alternative<QList<platform::TranscriptionPipelineResult>>(heardLive));
    const QString liveText = joined(std::get<QList<platform::TranscriptionPipelineResult>>(heardLive));

    auto loaded = loader.load(config);
    QVERIFY(std::holds_alternative<std::shared_ptr<platform::TranscriptionPipeline>>(loaded));
    const auto fromFile = std::get<std::shared_ptr<platform::TranscriptionPipeline>>(loaded)->transcribe(path, {});
    QVERIFY(std::holds_alternative<QList<platform::TranscriptionPipelineResult>>(fromFile));
    const QString fileText = joined(std::get<QList<platform::TranscriptionPipelineResult>>(fromFile));
    qInfo() << "live:" << liveText << "file:" << fileText;
    // Exactly equal: the same frames must give the same words live and from the file.
    QCOMPARE(liveText, fileText);
    QVERIFY2(wordAccuracy(sentence, liveText) >= 0.8, qPrintable(liveText));
}

void tst_PocketsphinxSpeech::aLiveTranscriptionThatMissedAudioSaysSo_data() {
    QTest::addColumn<QString>("missed");
    QTest::newRow("a buffer in another format") << "format";
    QTest::newRow("more at once than it has room for") << "flood";
}

// Audio the live transcription could not take leaves a gap in what it heard: it reports an error, so that the file
// is transcribed instead, rather than a text that is not what was said.
void tst_PocketsphinxSpeech::aLiveTranscriptionThatMissedAudioSaysSo() {
    QFETCH(QString, missed);
    const platform::AudioFormat format{16000, 1, platform::SampleFormat::int16};
    platform::linux_::PocketsphinxModel model;
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    platform::TranscriptionPipelineConfig config;
    config.model = QStringLiteral("base.en");
    const auto live = loader.startLiveTranscription(config, format, {});
    QVERIFY(live);
    // Ten seconds of 16 kHz mono zeros, 160000 samples, for every row.
    const std::vector<short> silence(size_t(format.sampleRate) * 10, 0);
    live->append({silence.data(), 1024, format});
    if (missed == QLatin1String("format"))
        live->append({silence.data(), 512, platform::AudioFormat{48000, 1, platform::SampleFormat::float32}});
    else
        live->append({silence.data(), qint64(silence.size()), format});
    // Audio goes on after the gap, so the result would otherwise look complete.
    live->append({silence.data(), 1024, format});
    live->endAudio();
    const auto outcome = live->results();
    // Any gap makes the whole result an error with a description.
    QVERIFY(std::holds_alternative<platform::TranscriptionError>(outcome));
    QVERIFY(!std::get<platform::TranscriptionError>(outcome).description.isEmpty());
}

namespace {

enum class Path { file, live, note };

// What one of the three ways into the model makes of the 16 kHz mono recording at `path`: a finished dictation's
// file, a dictation decoded while it is recorded, a note's live channel.
QString hear(platform::linux_::PocketsphinxModel& model, Path way, const QString& path) {
    platform::linux_::PocketsphinxTranscriptionLoader loader(model);
    platform::TranscriptionPipelineConfig config;
    config.model = QStringLiteral("base.en");
    if (way == Path::file) {
        auto loaded = loader.load(config);
        if (!std::holds_alternative<std::shared_ptr<platform::TranscriptionPipeline>>(loaded))
            return {};
        const auto outcome = std::get<std::shared_ptr<platform::TranscriptionPipeline>>(loaded)->transcribe(path, {});
        const auto* results = std::get_if<QList<platform::TranscriptionPipelineResult>>(&outcome);
        return results ? joined(*results) : QString();
    }
    // The live and note ways read the file themselves; the file way hands the path to the
    // pipeline.
    const Audio audio = readAudio(path);
    if (way == Path::live) {
        // One channel, since the recordings given to this function are mono, in the file's own
        // rate as floats.
        const platform::AudioFormat format{audio.rate, 1, platform::SampleFormat::float32};
        const auto live = loader.startLiveTranscription(config, format, {});
        if (!live)
            return {};
        constexpr qint64 frames = platform::AudioCapture::bufferFrames;
        // Mono, so sample offsets are frame offsets; the last buffer holds what remains.
        for (qint64 at = 0; at < qint64(audio.samples.size()); at += frames) {
            live->append({audio.samples.data() + at, std::min(frames, qint64(audio.samples.size()) - at), format});
            // Faster than a microphone, but not so fast that a recording of several seconds outruns the session's
            // ring before its feeder wakes.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        live->endAudio();
        const auto outcome = live->results();
        const auto* results = std::get_if<QList<platform::TranscriptionPipelineResult>>(&outcome);
        return results ? joined(*results) : QString();
    }
    // The note way: a recognizer task fed in 1024-frame buffers with a second of silence, then
    // ended.
    platform::linux_::PocketsphinxSpeechRecognizers recognizers(model);
    const auto recognizer = recognizers.recognizer(QLocale(QLocale::English));
    Heard heard;
    const auto request = recognizer->makeRequest({});
    const auto task = recognizer->recognitionTask(request, heard.handler());
    feed(*request, audio);
    request->endAudio();
    // qWaitFor processes events while it waits, up to 60 s, for the final result.
    if (!QTest::qWaitFor([&] { return heard.hasFinal(); }, 60000))
        return {};
    QMutexLocker lock(&heard.mutex);
    return heard.results.last().formattedString;
}

} // namespace

void tst_PocketsphinxSpeech::anUtteranceIsHeardTheSameFirstAndAfterOtherSpeech_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("otherWay");
    // Each row names the way that hears the utterance and the way that heard other speech before
    // it on the same model.
    QTest::newRow("finished dictation after a note") << int(Path::file) << int(Path::note);
    QTest::newRow("live dictation after a note") << int(Path::live) << int(Path::note);
    QTest::newRow("note after a dictation") << int(Path::note) << int(Path::file);
}

// The same utterance, once as the first thing a model hears and once after a few seconds of other speech that
// sounds nothing like it (thin, loud, as through a telephone) in another stream: the same words. What the model
// heard before, and from which stream, changes nothing.
void tst_PocketsphinxSpeech::anUtteranceIsHeardTheSameFirstAndAfterOtherSpeech() {
    QFETCH(int, way);
    QFETCH(int, otherWay);
    QTemporaryDir dir;
    const QString spoken = speak(dir, QStringLiteral("utterance"), sentence);
    const QString voice = speak(dir, QStringLiteral("other"), otherSentence);
    QVERIFY(!spoken.isEmpty() && !voice.isEmpty());
    // A quiet microphone: far from what the model expects of a first utterance, and from what it heard before.
    const QString utterance = dir.filePath(QStringLiteral("utterance-quiet.wav"));
    // vol 0.05 scales the samples to 5% of their amplitude.
    QCOMPARE(
        QProcess::execute(QStringLiteral("sox"), {spoken, utterance, QStringLiteral("vol"), QStringLiteral("0.05")}),
        0);
    const QString other = dir.filePath(QStringLiteral("other-thin.wav"));
    // A 1200 Hz high-pass keeps only the upper frequencies, and gain -n then normalises the result
    // to full scale.
    QCOMPARE(QProcess::execute(QStringLiteral("sox"), {voice, other, QStringLiteral("highpass"), QStringLiteral("1200"),
                                                       QStringLiteral("gain"), QStringLiteral("-n")}),
             0);

    // A model that hears the utterance first, against one that first heard the other speech by the
    // other way.
    platform::linux_::PocketsphinxModel fresh;
    const QString first = hear(fresh, Path(way), utterance);
    platform::linux_::PocketsphinxModel used;
    const QString before = hear(used, Path(otherWay), other);
    const QString after = hear(used, Path(way), utterance);
    qInfo() << "first:" << first << "after other speech:" << after << "(the other:" << before << ")";
    // The other speech must have been heard, or the model would not have been used before.
    QVERIFY(!before.isEmpty());
    QVERIFY2(wordAccuracy(sentence, first) >= 0.8, qPrintable(first));
    // Exactly the same words, not only equally accurate ones.
    QCOMPARE(after, first);
}

void tst_PocketsphinxSpeech::sentencesEndWhereTheSpeakerPausedLong_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<double>("gap");
    QTest::addColumn<int>("sentences");
    const std::pair<const char*, Path> ways[] = {
        {"finished dictation", Path::file}, {"live dictation", Path::live}, {"note", Path::note}};
    for (const auto& [name, way] : ways) {
        // Long enough for the model to cut two utterances, too short for a sentence's pause.
        QTest::addRow("%s, a breath", name) << int(way) << 0.9 << 1;
        QTest::addRow("%s, a sentence's pause", name) << int(way) << 2.5 << 2;
    }
}

// Two phrases with silence between them: one sentence when the pause was short, two when it was long.
void tst_PocketsphinxSpeech::sentencesEndWhereTheSpeakerPausedLong() {
    QFETCH(int, way);
    QFETCH(double, gap);
    QFETCH(int, sentences);
    QTemporaryDir dir;
    const QString first = speak(dir, QStringLiteral("first"), QStringLiteral("we should meet at the office"));
    const QString second = speak(dir, QStringLiteral("second"), QStringLiteral("tomorrow morning at nine"));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString silence = dir.filePath(QStringLiteral("silence.wav"));
    // sox -n makes silence, here at 16 kHz mono 16-bit like flite's files, trimmed to `gap`
    // seconds so the three files can be joined.
    QCOMPARE(QProcess::execute(QStringLiteral("sox"),
                               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                silence, QStringLiteral("trim"), QStringLiteral("0"), QString::number(gap)}),
             0);
    const QString both = dir.filePath(QStringLiteral("both.wav"));
    // Given several inputs and one output, sox concatenates them in order.
    QCOMPARE(QProcess::execute(QStringLiteral("sox"), {first, silence, second, both}), 0);

    platform::linux_::PocketsphinxModel model;
    const QString heard = hear(model, Path(way), both);
    qInfo() << "heard:" << heard;
    QVERIFY2(wordAccuracy(QStringLiteral("we should meet at the office tomorrow morning at nine"), heard) >= 0.8,
             qPrintable(heard));
    // Each sentence ends in one of . ? !, so their count is the sentence count.
    QCOMPARE(heard.count(QRegularExpression(QStringLiteral("[.?!]"))), sentences);
    // Each sentence begins with a capital, and nothing else has one.
    const QStringList words = heard.split(QLatin1Char(' '));
    // Splitting on single spaces; the capitalised words must number the same as the sentences.
    QCOMPARE(std::count_if(words.begin(), words.end(), [](const QString& w) { return w.at(0).isUpper(); }), sentences);
}

void tst_PocketsphinxSpeech::longSpeechWithoutAPauseIsCutForANote_data() {
    QTest::addColumn<bool>("note");
    QTest::newRow("note") << true;
    QTest::newRow("dictation") << false;
}

// A sentence said again and again for 25 s, without a pause long enough for the model to end an utterance: a note's
// stream ends its utterances at a short pause once they are long, and loses none of the words; a dictation's is
// heard as one utterance.
void tst_PocketsphinxSpeech::longSpeechWithoutAPauseIsCutForANote() {
    QFETCH(bool, note);
    QTemporaryDir dir;
    const Audio once = readAudio(speak(dir, QStringLiteral("once"), sentence));
    QVERIFY(!once.samples.empty());
    std::vector<float> samples;
    QStringList said;
    // Whole sentences are added until at least 25 s of samples are held, and `said` keeps the
    // matching reference words.
    while (samples.size() < size_t(25 * once.rate)) {
        samples.insert(samples.end(), once.samples.begin(), once.samples.end());
        said.append(sentence);
    }

    platform::linux_::PocketsphinxModel model;
    QMutex mutex;
    QStringList utterances;
    bool finished = false;
    platform::linux_::PocketsphinxModel::Listener listener;
    listener.hypothesis = [](const QString&, double) {};
    listener.utterance = [&](const QString& words, double) {
        QMutexLocker lock(&mutex);
        utterances.append(words);
    };
    listener.finished = [&] {
        QMutexLocker lock(&mutex);
        finished = true;
    };
    platform::linux_::PocketsphinxModel::Decoding decoding;
    // A note's decoding: hypotheses, and utterances that may be cut at a short pause; a
    // dictation's is one pass instead.
    decoding.hypotheses = note;
    decoding.interruptible = note;
    decoding.onePass = !note;
    const auto stream = model.makeStream();
    model.start(stream, listener, decoding);
    // All the speech in one append, then the end, so no pause from feeding can end an utterance.
    stream->append(samples.data(), qsizetype(samples.size()), 1, once.rate);
    stream->endAudio();
    // Up to 120 s for the whole decoding to report it has finished.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QMutexLocker lock(&mutex);
            return finished;
        },
        120000));

    QMutexLocker lock(&mutex);
    qInfo() << utterances;
    // A note must have cut the speech into two or more utterances; a dictation must keep it as
    // one.
    if (note)
        QVERIFY2(utterances.size() >= 2, qPrintable(utterances.join(QLatin1Char('|'))));
    else
        QCOMPARE(utterances.size(), 1);
    const QString heard = utterances.join(QLatin1Char(' '));
    // Cutting may not lose words: all utterances together must still match the repeated text.
    QVERIFY2(wordAccuracy(said.join(QLatin1Char(' ')), heard) >= 0.8, qPrintable(heard));
}

// A meeting goes on for hours without its decoding ever being idle for long: what its utterances let go is given back
// to the system as they end, not only once a stream or decoder is let go.
void tst_PocketsphinxSpeech::memoryIsGivenBackAsUtterancesEndWhileAStreamIsHeard() {
    QTemporaryDir dir;
    const Audio once = readAudio(speak(dir, QStringLiteral("once"), sentence));
    QVERIFY(!once.samples.empty());
    // A sentence, a pause that ends it, and the next sentence still being said.
    std::vector<float> samples = once.samples;
    // Two seconds of zeros after the first sentence, enough to end its utterance.
    samples.resize(samples.size() + size_t(2 * once.rate), 0.0f);
    // The second sentence has no silence after it and the stream is never ended, so decoding is
    // still going on.
    samples.insert(samples.end(), once.samples.begin(), once.samples.end());

    platform::linux_::PocketsphinxModel model;
    std::atomic<int> gaveBack{0};
    // Counts each time the model gives memory back to the system.
    model.setGiveBack([&] { ++gaveBack; });
    std::atomic<int> utterances{0};
    platform::linux_::PocketsphinxModel::Listener listener;
    listener.hypothesis = [](const QString&, double) {};
    listener.utterance = [&](const QString&, double) { ++utterances; };
    listener.finished = [] {};
    listener.failed = [](const QString&) {};
    platform::linux_::PocketsphinxModel::Decoding decoding;
    decoding.hypotheses = true;
    decoding.interruptible = true;
    const auto stream = model.makeStream();
    model.start(stream, listener, decoding);
    stream->append(samples.data(), qsizetype(samples.size()), 1, once.rate);

    // First an utterance must end; then the giving back must follow within 5 s while the stream is
    // still open.
    QVERIFY(QTest::qWaitFor([&] { return utterances > 0; }, 60000));
    QVERIFY(QTest::qWaitFor([&] { return gaveBack > 0; }, 5000));
}

// A meeting's two sides and a dictation at once: four decoders, two of which share their copies of the language model
// with the other two, taking turns in the library. Each stream hears exactly what it hears alone.
void tst_PocketsphinxSpeech::streamsHeardTogetherHearWhatEachHearsAlone() {
    QTemporaryDir dir;
    const QString texts[] = {sentence, otherSentence, QStringLiteral("turn off the lights in the kitchen")};
    std::vector<Audio> audio;
    for (const QString& text : texts) {
        // Files named by index, "0", "1" and "2", so they do not overwrite each other.
        audio.push_back(readAudio(speak(dir, QString::number(audio.size()), text)));
        QVERIFY(!audio.back().samples.empty());
        // A sentence's pause after it.
        audio.back().samples.resize(audio.back().samples.size() + size_t(audio.back().rate), 0.0f);
    }
    platform::linux_::PocketsphinxModel::Decoding note;
    note.hypotheses = true;
    note.interruptible = true;
    platform::linux_::PocketsphinxModel::Decoding dictation;
    dictation.onePass = true;
    // Indexed like `texts`: two notes and one dictation.
    const platform::linux_::PocketsphinxModel::Decoding decodings[] = {note, note, dictation};

    // Local to this test; it replaces the namespace's Heard, which collects recognizer results
    // instead.
    struct Heard {
        QMutex mutex;
        QStringList utterances;
        bool finished = false;
    };
    platform::linux_::PocketsphinxModel model;
    // Starts one stream per index on the shared model, feeds them side by side, ends them all and
    // answers each one's words in the given order.
    const auto hear = [&](const std::vector<size_t>& which) {
        // Held through unique_ptr so the pointers the listeners keep stay valid while the vector
        // grows.
        std::vector<std::unique_ptr<Heard>> heard;
        std::vector<std::shared_ptr<platform::linux_::PocketsphinxModel::Stream>> streams;
        for (const size_t i : which) {
            heard.push_back(std::make_unique<Heard>());
            Heard* h = heard.back().get();
            platform::linux_::PocketsphinxModel::Listener listener;
            listener.hypothesis = [](const QString&, double) {};
            listener.utterance = [h](const QString& words, double) {
                QMutexLocker lock(&h->mutex);
                h->utterances.append(words);
            };
            listener.finished = [h] {
                QMutexLocker lock(&h->mutex);
                h->finished = true;
            };
            // A failure is recorded as words and ends the wait, so it shows up as a mismatch
            // instead of a timeout.
            listener.failed = [h](const QString& message) {
                QMutexLocker lock(&h->mutex);
                h->utterances.append(message);
                h->finished = true;
            };
            streams.push_back(model.makeStream());
            model.start(streams.back(), listener, decodings[i]);
        }
        // Side by side, in buffers of 1024 samples.
        for (qsizetype at = 0;; at += 1024) {
            bool more = false;
            for (size_t k = 0; k < which.size(); ++k) {
                const Audio& a = audio[which[k]];
                if (at < qsizetype(a.samples.size())) {
                    streams[k]->append(a.samples.data() + at,
                                       std::min<qsizetype>(1024, qsizetype(a.samples.size()) - at), 1, a.rate);
                    more = true;
                }
            }
            if (!more)
                break;
        }
        for (const auto& stream : streams)
            stream->endAudio();
        QStringList words;
        for (const auto& h : heard) {
            // Each stream gets up to 120 s; one that never finishes is recorded as "(not
            // finished)", so the comparison fails and shows it.
            const bool finished = QTest::qWaitFor(
                [&] {
                    QMutexLocker lock(&h->mutex);
                    return h->finished;
                },
                120000);
            QMutexLocker lock(&h->mutex);
            words.append(finished ? h->utterances.join(QLatin1Char(' ')) : QStringLiteral("(not finished)"));
        }
        return words;
    };

    QStringList alone;
    // Each text is heard alone, one after the other, on the same model.
    for (size_t i = 0; i < std::size(texts); ++i)
        alone += hear({i});
    const QStringList together = hear({0, 1, 2});
    qInfo() << alone;
    for (qsizetype i = 0; i < alone.size(); ++i)
        QVERIFY2(wordAccuracy(texts[i], alone[i]) >= 0.8, qPrintable(alone[i]));
    // Heard together, each stream must give exactly the words it gave alone.
    QCOMPARE(together, alone);
}

// A Qt main without a GUI that runs every private slot as a test function.
QTEST_GUILESS_MAIN(tst_PocketsphinxSpeech)
#include "tst_PocketsphinxSpeech.moc"
