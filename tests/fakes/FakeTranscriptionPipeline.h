#pragma once

#include "platform/TranscriptionPipeline.h"

#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// A recognizer that answers what the test set: results, or an error. Records what it was asked.
class FakeTranscriptionPipeline final : public platform::TranscriptionPipeline {
public:
    platform::TranscriptionOutcome<QList<platform::TranscriptionPipelineResult>>
    transcribe(const QString& audioPath, const platform::TranscriptionOptions& options) override {
        QMutexLocker lock(&mutex);
        paths.append(audioPath);
        lastOptions = options;
        if (!error.isEmpty())
            return platform::TranscriptionError{error};
        return resultsOf(texts);
    }

    static QList<platform::TranscriptionPipelineResult> resultsOf(const QStringList& texts) {
        QList<platform::TranscriptionPipelineResult> results;
        for (const QString& text : texts)
            results.append({text});
        return results;
    }

    QMutex mutex;
    QStringList texts;
    QString error;
    QStringList paths;
    platform::TranscriptionOptions lastOptions;
};

// A live transcription that counts what it hears and answers what the test set: texts, or an error.
class FakeLiveTranscription final : public platform::LiveTranscription {
public:
    FakeLiveTranscription(QStringList texts, QString error) : m_texts(std::move(texts)), m_error(std::move(error)) {}

    void append(const platform::AudioBuffer& buffer) override { frames += buffer.frameCount; }
    void endAudio() override { ended = true; }
    platform::TranscriptionOutcome<QList<platform::TranscriptionPipelineResult>> results() override {
        if (!ended)
            askedBeforeEnd = true;
        if (!m_error.isEmpty())
            return platform::TranscriptionError{m_error};
        return FakeTranscriptionPipeline::resultsOf(m_texts);
    }

    std::atomic<qint64> frames{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> askedBeforeEnd{false};

private:
    const QStringList m_texts;
    const QString m_error;
};

// Loads a FakeTranscriptionPipeline, or fails with `error`. With `gated` set each load waits on a background
// thread until the test calls release(), so the test decides when a load ends.
class FakeTranscriptionPipelineLoader final : public platform::TranscriptionPipelineLoader {
public:
    // A load still waiting (a test that failed early) is let go and finishes before the loader goes.
    ~FakeTranscriptionPipelineLoader() override {
        gated = false;
        gate.release(1000);
        while (inFlight.load() > 0)
            QThread::yieldCurrentThread();
    }

    platform::TranscriptionOutcome<std::shared_ptr<platform::TranscriptionPipeline>>
    load(const platform::TranscriptionPipelineConfig& config) override {
        {
            QMutexLocker lock(&mutex);
            lastConfig = config;
        }
        ++inFlight;
        ++loads;
        if (gated)
            gate.acquire();
        platform::TranscriptionOutcome<std::shared_ptr<platform::TranscriptionPipeline>> outcome =
            std::shared_ptr<platform::TranscriptionPipeline>(pipeline);
        {
            QMutexLocker lock(&mutex);
            if (!error.isEmpty())
                outcome = platform::TranscriptionError{error};
        }
        --inFlight;
        return outcome;
    }

    // With `liveTexts` or `liveError` set, every recording gets a FakeLiveTranscription answering them.
    std::shared_ptr<platform::LiveTranscription>
    startLiveTranscription(const platform::TranscriptionPipelineConfig&, const platform::AudioFormat& format,
                           const platform::TranscriptionOptions&) override {
        QMutexLocker lock(&mutex);
        if (liveTexts.isEmpty() && liveError.isEmpty())
            return nullptr;
        liveFormats.append(format);
        auto live = std::make_shared<FakeLiveTranscription>(liveTexts, liveError);
        lives.append(live);
        return live;
    }

    void release(int count = 1) { gate.release(count); }

    void setError(const QString& message) {
        QMutexLocker lock(&mutex);
        error = message;
    }

    platform::TranscriptionPipelineConfig config() {
        QMutexLocker lock(&mutex);
        return lastConfig;
    }

    std::atomic<int> loads{0};
    std::atomic<int> inFlight{0};
    std::atomic<bool> gated{false};
    std::shared_ptr<FakeTranscriptionPipeline> pipeline = std::make_shared<FakeTranscriptionPipeline>();
    QStringList liveTexts;
    QString liveError;
    // Every live transcription handed out, held weakly: one that is gone was dropped by its user.
    QList<std::weak_ptr<FakeLiveTranscription>> lives;
    QList<platform::AudioFormat> liveFormats;

private:
    QMutex mutex;
    QSemaphore gate;
    QString error;
    platform::TranscriptionPipelineConfig lastConfig;
};
