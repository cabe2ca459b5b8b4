#pragma once

#include "platform/TranscriptionPipeline.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// Dictation's speech model: one recognizer for the whole process, loaded on a background thread when first asked
// for. Every request made while a load runs waits for that same load; a loaded recognizer stays for the rest of
// the process; after a failed load nothing is held and the next request loads again. A main-thread object.
class DictationModel final : public QObject {
    Q_OBJECT
public:
    using Pipeline = std::shared_ptr<platform::TranscriptionPipeline>;
    using Outcome = platform::TranscriptionOutcome<Pipeline>;
    using Completion = std::function<void(const Outcome& outcome)>;

    static inline const QString modelName = QStringLiteral("base.en");

    // `folder` is the dictation folder (DictationManager::dictationFolderPath()), made when a load begins; the
    // loader must outlive this object.
    DictationModel(platform::TranscriptionPipelineLoader& loader, QString folder, QObject* parent = nullptr);
    ~DictationModel() override;

    // The recognizer configuration every load passes.
    static platform::TranscriptionPipelineConfig configuration(const QString& folder);

    // The loaded recognizer; null until a load has succeeded.
    Pipeline pipeline() const { return m_pipeline; }
    bool isReady() const { return m_pipeline != nullptr; }
    bool isLoading() const { return m_loading; }

    // Calls `done` on the main thread with the recognizer or the load's error: at once (queued) when one is held,
    // at the end of the running load when one runs, otherwise at the end of a new load, which this call starts.
    // `done` is skipped when `context` is gone by then. Answers whether this call started a load.
    bool prepare(QObject* context, Completion done);

    // A transcription that decodes a recording in `format` while it is made, when the recognizer offers one (null
    // otherwise). Its model comes from the same one load as prepare()'s. Returns at once; any thread.
    std::shared_ptr<platform::LiveTranscription> startLiveTranscription(const platform::AudioFormat& format) const;

signals:
    void loadingChanged();
    void readyChanged();

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        Completion done;
    };

    void finish(const Outcome& outcome);

    platform::TranscriptionPipelineLoader& m_loader;
    const QString m_folder;
    Pipeline m_pipeline;
    bool m_loading = false;
    QList<Waiter> m_waiters;
};
