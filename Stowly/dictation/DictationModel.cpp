#include "dictation/DictationModel.h"

#include "platform/MainThread.h"

#include <QDir>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

DictationModel::DictationModel(platform::TranscriptionPipelineLoader& loader, QString folder, QObject* parent)
    : QObject(parent), m_loader(loader), m_folder(std::move(folder)) {}

DictationModel::~DictationModel() = default;

platform::TranscriptionPipelineConfig DictationModel::configuration(const QString& folder) {
    platform::TranscriptionPipelineConfig config;
    config.model = modelName;
    config.downloadBase = folder;
    return config;
}

bool DictationModel::prepare(QObject* context, Completion done) {
    platform::checkMainThread("DictationModel::prepare");
    Waiter waiter{context, context != nullptr, std::move(done)};
    if (m_pipeline) {
        platform::Handback(this).post([waiter, pipeline = m_pipeline] {
            if (waiter.done && (!waiter.hasContext || waiter.context))
                waiter.done(pipeline);
        });
        return false;
    }
    m_waiters.append(std::move(waiter));
    if (m_loading)
        return false;

    // Marked before anything can run, so every later request finds this load and waits for it.
    m_loading = true;
    emit loadingChanged();
    platform::TranscriptionPipelineLoader* loader = &m_loader;
    auto loaded = QtConcurrent::run([loader, folder = m_folder]() -> Outcome {
        if (!QDir().mkpath(folder))
            return platform::TranscriptionError{QStringLiteral("The folder %1 couldn’t be created.").arg(folder)};
        return loader->load(configuration(folder));
    });
    platform::deliverLater(loaded, this, [this](const Outcome& outcome) { finish(outcome); });
    return true;
}

std::shared_ptr<platform::LiveTranscription>
DictationModel::startLiveTranscription(const platform::AudioFormat& format) const {
    return m_loader.startLiveTranscription(configuration(m_folder), format, platform::TranscriptionOptions());
}

void DictationModel::finish(const Outcome& outcome) {
    const auto* pipeline = std::get_if<Pipeline>(&outcome);
    const bool loaded = pipeline && *pipeline;
    if (loaded)
        m_pipeline = *pipeline;
    m_loading = false;
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    const Outcome delivered = loaded || !pipeline
                                  ? outcome
                                  : Outcome(platform::TranscriptionError{tr("The speech model couldn’t be loaded.")});
    emit loadingChanged();
    if (loaded)
        emit readyChanged();
    for (const Waiter& waiter : waiters) {
        if (waiter.done && (!waiter.hasContext || waiter.context))
            waiter.done(delivered);
    }
}
