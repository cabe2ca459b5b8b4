#pragma once

#include "platform/SpeechRecognizer.h"

#include <QList>
#include <QMutex>

#include <functional>
#include <memory>

// The audio a task was given, as the test reads it back.
class FakeSpeechAudioRequest final : public platform::SpeechAudioRequest {
public:
    explicit FakeSpeechAudioRequest(platform::SpeechRequestOptions options) : options(options) {}

    void appendAudio(const float* samples, qsizetype frames, int channels, int sampleRate) override {
        QMutexLocker lock(&mutex);
        if (ended)
            return;
        this->sampleRate = sampleRate;
        this->channels = channels;
        this->samples.append(QList<float>(samples, samples + frames * channels));
    }
    void endAudio() override {
        std::function<void()> finish;
        {
            QMutexLocker lock(&mutex);
            if (ended)
                return;
            ended = true;
            finish = onEnd;
        }
        if (finish)
            finish();
    }

    const platform::SpeechRequestOptions options;
    // Called once when the audio ends (set by a recogniser whose tasks then finish).
    std::function<void()> onEnd;
    QMutex mutex;
    QList<float> samples;
    int sampleRate = 0;
    int channels = 0;
    bool ended = false;
};

// A task whose results the test delivers through deliver(), on whatever thread it calls it from.
class FakeSpeechRecognitionTask final : public platform::SpeechRecognitionTask {
public:
    FakeSpeechRecognitionTask(std::shared_ptr<FakeSpeechAudioRequest> request, platform::SpeechResultHandler handler)
        : request(std::move(request)), handler(std::move(handler)) {}

    void cancel() override { cancelled = true; }

    // Hands a result and/or an error to the task's handler, as the recognizer would (even after a cancel: a
    // recognizer may deliver late).
    void deliver(const QString& text, bool isFinal, const std::optional<QString>& error = std::nullopt) {
        lastText = text;
        handler(platform::SpeechRecognitionResult{text, isFinal}, error);
    }
    void deliverError(const QString& error) { handler(std::nullopt, error); }

    const std::shared_ptr<FakeSpeechAudioRequest> request;
    const platform::SpeechResultHandler handler;
    bool cancelled = false;
    QString lastText;
};

class FakeSpeechRecognizer final : public platform::SpeechRecognizer {
public:
    bool isAvailable() const override { return available; }
    bool supportsOnDeviceRecognition() const override { return onDevice; }

    std::shared_ptr<platform::SpeechAudioRequest> makeRequest(const platform::SpeechRequestOptions& options) override {
        return std::make_shared<FakeSpeechAudioRequest>(options);
    }

    std::shared_ptr<platform::SpeechRecognitionTask>
    recognitionTask(const std::shared_ptr<platform::SpeechAudioRequest>& request,
                    platform::SpeechResultHandler handler) override {
        auto ours = std::dynamic_pointer_cast<FakeSpeechAudioRequest>(request);
        if (!ours)
            return nullptr;
        auto task = std::make_shared<FakeSpeechRecognitionTask>(ours, std::move(handler));
        if (finishOnEndAudio) {
            std::weak_ptr<FakeSpeechRecognitionTask> weak = task;
            ours->onEnd = [weak] {
                if (const auto t = weak.lock(); t && !t->cancelled)
                    t->deliver(t->lastText, true);
            };
        }
        tasks.append(task);
        return task;
    }

    bool available = true;
    bool onDevice = true;
    // A task whose audio ends delivers its last text again as its final result, having nothing left to decode. Off,
    // the test delivers what the task still decodes.
    bool finishOnEndAudio = true;
    QList<std::shared_ptr<FakeSpeechRecognitionTask>> tasks;
};

// Recognizers for the languages the test lists; other languages have none. All locales of one language share one
// recognizer, so a test can reach the tasks a component started.
class FakeSpeechRecognizers final : public platform::SpeechRecognizers {
public:
    platform::SpeechAuthorization authorizationStatus() const override { return authorization; }
    // Answers with `answer` at once, as a prompt the user answered would.
    void requestAuthorization(QObject*, std::function<void(platform::SpeechAuthorization)> reply) override {
        ++authorizationRequests;
        reply(answer);
    }

    std::shared_ptr<platform::SpeechRecognizer> recognizer(const QLocale& locale) override {
        ++requests;
        if (!languages.contains(locale.language()))
            return nullptr;
        return shared;
    }

    platform::SpeechAuthorization authorization = platform::SpeechAuthorization::authorized;
    platform::SpeechAuthorization answer = platform::SpeechAuthorization::authorized;
    int authorizationRequests = 0;
    QList<QLocale::Language> languages{QLocale::English};
    std::shared_ptr<FakeSpeechRecognizer> shared = std::make_shared<FakeSpeechRecognizer>();
    int requests = 0;
};
