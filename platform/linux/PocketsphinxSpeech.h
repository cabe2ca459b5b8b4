#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/TranscriptionPipeline.h"

namespace platform::linux_ {

class PocketsphinxModel;

// Dictation's recognizer on the shared installed model. The model name the program asks for ("base.en") stands
// for the installed English model; nothing is downloaded and the download folder is left alone. Each sentence of
// a recording is one result: the utterances are written as the sentences the speaker made, a short pause going on
// with the sentence and a long one or the end of the recording ending it.
class PocketsphinxTranscriptionLoader final : public TranscriptionPipelineLoader {
public:
    explicit PocketsphinxTranscriptionLoader(PocketsphinxModel& model);

    TranscriptionOutcome<std::shared_ptr<TranscriptionPipeline>>
    load(const TranscriptionPipelineConfig& config) override;
    // Decodes on the model's one decoding thread while the recording is made.
    std::shared_ptr<LiveTranscription> startLiveTranscription(const TranscriptionPipelineConfig& config,
                                                              const AudioFormat& format,
                                                              const TranscriptionOptions& options) override;

private:
    PocketsphinxModel& m_model;
};

// Live recognition on the shared installed model. The model is English: English locales and the C (POSIX)
// locale have a recognizer, other languages none. Its utterances are written as the speaker's sentences.
class PocketsphinxSpeechRecognizers final : public SpeechRecognizers {
public:
    explicit PocketsphinxSpeechRecognizers(PocketsphinxModel& model);

    // Nobody is asked on Linux: recognition is allowed when the model is installed.
    SpeechAuthorization authorizationStatus() const override;
    void requestAuthorization(QObject* context, std::function<void(SpeechAuthorization)> reply) override;
    std::shared_ptr<SpeechRecognizer> recognizer(const QLocale& locale) override;

private:
    PocketsphinxModel& m_model;
};

} // namespace platform::linux_
