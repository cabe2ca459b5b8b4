#include "dictation/DictationRecorder.h"

#include "dictation/DictationModel.h"
#include "dictation/WaveFileWriter.h"
#include "base/RecordCoding.h"
#include "platform/Clock.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>

// What the capture's thread shares with the recorder during one recording. The thread writes the file and stores
// the latest level; the main thread reads them after a wake-up.
struct DictationRecorder::Tap {
    std::unique_ptr<WaveFileWriter> writer;
    std::atomic<float> level{0};
    // Set once, after captureError was written.
    std::atomic<bool> captureLost{false};
    QString captureError;
    platform::Handback handback;
    // Hears every buffer of the recording, to decode them while the user speaks; null when the recognizer cannot.
    std::shared_ptr<platform::LiveTranscription> live;
    // Main thread only: the file that could not be written was closed and deleted while the recording went on.
    bool fileDropped = false;

    explicit Tap(platform::Handback back) : handback(std::move(back)) {}

    // Runs on the capture's thread for every buffer. A buffer the file cannot take (a full disk) still reaches the
    // live transcription: the words are what the user is after, the file only backs them up.
    void write(const platform::AudioBuffer& buffer) {
        writer->write(buffer);
        if (live)
            live->append(buffer);
        level.store(DictationRecorder::inputLevel(buffer), std::memory_order_relaxed);
        handback.wake();
    }
};

DictationRecorder::DictationRecorder(platform::AudioCapture& capture, DictationModel& model, platform::Clock& clock,
                                     QObject* parent)
    : QObject(parent), m_capture(capture), m_model(model), m_clock(clock),
      m_handback(this, [this] { emit reported(); }) {
    deleteStrayRecordings();
}

DictationRecorder::~DictationRecorder() {
    if (m_capturing)
        m_capture.stop();
    if (m_tap)
        m_tap->writer->close();
}

QString DictationRecorder::dictationFolderPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Stowly/Dictation");
}

QString DictationRecorder::recordingsFolderPath() {
    const QString folder = dictationFolderPath();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Recordings");
}

float DictationRecorder::inputLevel(const platform::AudioBuffer& buffer) {
    const int channels = buffer.format.channelCount;
    if (!buffer.data || buffer.frameCount <= 0 || channels <= 0)
        return 0;
    double sum = 0;
    const auto accumulate = [&](const auto* samples, double scale) {
        for (qint64 i = 0; i < buffer.frameCount; ++i) {
            const double s = double(samples[i * channels]) * scale;
            sum += s * s;
        }
    };
    switch (buffer.format.sampleFormat) {
    case platform::SampleFormat::int16:
        accumulate(static_cast<const qint16*>(buffer.data), 1.0 / 32768.0);
        break;
    case platform::SampleFormat::int32:
        accumulate(static_cast<const qint32*>(buffer.data), 1.0 / 2147483648.0);
        break;
    case platform::SampleFormat::float32:
        accumulate(static_cast<const float*>(buffer.data), 1.0);
        break;
    }
    const double rms = std::max(std::sqrt(sum / double(buffer.frameCount)), 0.000001);
    const double level = (20.0 * std::log10(rms) + 55.0) / 55.0;
    return float(std::clamp(level, 0.0, 1.0));
}

void DictationRecorder::setAudioLevel(float level) {
    if (level == m_audioLevel)
        return;
    m_audioLevel = level;
    emit audioLevelChanged();
}

std::optional<QString> DictationRecorder::beginRecording() {
    const QString folder = recordingsFolderPath();
    if (folder.isEmpty())
        return QCoreApplication::translate("Stowly", "The folder for recordings could not be found.");
    // Stowly's own folders in the data folder hold what the user said: theirs alone.
    QString error;
    for (const QString& own : {QFileInfo(dictationFolderPath()).absolutePath(), dictationFolderPath(), folder}) {
        if (!platform::makePrivateFolder(own, &error)) {
            return QCoreApplication::translate("Stowly", "The folder \u201C%1\u201D could not be created (%2).")
                .arg(QDir::toNativeSeparators(folder), error);
        }
    }
    deleteStrayRecordings();
    const QString path =
        folder + QStringLiteral("/dictation-") + uuidString(QUuid::createUuid()) + QStringLiteral(".wav");

    const auto prepared = m_capture.prepare();
    if (const auto* failure = std::get_if<platform::AudioError>(&prepared)) {
        m_capture.stop();
        return failure->message;
    }
    const platform::AudioFormat format = std::get<platform::AudioFormat>(prepared);
    if (format.sampleRate <= 0 || format.channelCount <= 0) {
        m_capture.stop();
        return dictationErrorMessage(DictationError::noAudioInput);
    }
    auto created = WaveFileWriter::create(path, format);
    if (const auto* failure = std::get_if<QString>(&created)) {
        m_capture.stop();
        return *failure;
    }
    platform::makePrivateFile(path);
    auto tap = std::make_shared<Tap>(m_handback);
    tap->writer = std::move(std::get<std::unique_ptr<WaveFileWriter>>(created));
    tap->live = m_model.startLiveTranscription(format);
    // The handlers hold the tap, not the recorder: the capture's thread never touches the recorder.
    const auto failure = m_capture.start([tap](const platform::AudioBuffer& buffer) { tap->write(buffer); },
                                         [tap](const platform::AudioError& lost) {
                                             tap->captureError = lost.message;
                                             tap->captureLost.store(true, std::memory_order_release);
                                             tap->handback.wake();
                                         });
    if (failure) {
        m_capture.stop();
        // A file without audio is of no use to anyone.
        tap->writer->close();
        QFile::remove(path);
        return failure->message;
    }
    m_tap = std::move(tap);
    m_capturing = true;
    m_recordingPath = path;
    m_recordingStartedAt = m_clock.now();
    setAudioLevel(0);
    return std::nullopt;
}

std::optional<DictationRecorder::Failure> DictationRecorder::takeReport() {
    if (!m_tap || !m_capturing)
        return std::nullopt;
    const bool lost = m_tap->captureLost.load(std::memory_order_acquire);
    const bool writeFailed = m_tap->writer->hasFailed();
    // With a live transcription a file that cannot be written ends nothing: the recording goes on for the words,
    // and the useless file goes at once, giving back the space it took.
    if (!lost && (!writeFailed || m_tap->live)) {
        if (writeFailed && !m_tap->fileDropped) {
            m_tap->fileDropped = true;
            m_tap->writer->close();
            QFile::remove(m_recordingPath);
        }
        setAudioLevel(m_tap->level.load(std::memory_order_relaxed));
        return std::nullopt;
    }
    if (lost)
        return Failure{m_tap->captureError, true};
    return Failure{m_tap->writer->errorString(), false};
}

std::variant<DictationRecorder::Stopped, DictationFailure> DictationRecorder::stopRecording() {
    const DictationFailure tooShort{dictationErrorMessage(DictationError::emptyRecording)};
    if (!m_capturing || !m_tap || m_recordingPath.isEmpty())
        return tooShort;
    m_capture.stop();
    m_capturing = false;
    const std::shared_ptr<Tap> tap = m_tap;
    tap->writer->close();
    // The capture has stopped: the live transcription has had every buffer the file has.
    std::shared_ptr<platform::LiveTranscription> live = std::move(tap->live);
    const QString path = m_recordingPath;
    const QFileInfo file(path);
    resetRecordingState(true);
    // What could not be written is a gap in the recording: the file is not what the user said. The live
    // transcription heard all of it, though; without one the dictation has nothing left.
    if (tap->writer->hasFailed()) {
        QFile::remove(path);
        if (!live)
            return DictationFailure{tap->writer->errorString()};
        live->endAudio();
        return Stopped{QString(), std::move(live), tap->writer->errorString()};
    }
    // The size alone is not enough: a float file's header is longer than the limit, with or without audio.
    if (!file.exists() || file.size() < minimumRecordingBytes || tap->writer->framesWritten() == 0) {
        QFile::remove(path);
        return tooShort;
    }
    // The decoder finishes the last words while the model is awaited.
    if (live)
        live->endAudio();
    return Stopped{path, std::move(live), QString()};
}

void DictationRecorder::cancelRecording() {
    if (m_capturing) {
        m_capture.stop();
        m_capturing = false;
    }
    if (m_tap)
        m_tap->writer->close();
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
    resetRecordingState(false);
}

void DictationRecorder::resetRecordingState(bool keepPath) {
    m_tap.reset();
    m_recordingStartedAt.reset();
    setAudioLevel(0);
    if (!keepPath)
        m_recordingPath.clear();
}

void DictationRecorder::deleteRecording() {
    if (!m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
}

void DictationRecorder::deleteStrayRecordings() {
    const QString folder = recordingsFolderPath();
    if (folder.isEmpty())
        return;
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-strayRecordingAgeSeconds);
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("dictation-*.wav")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath() != m_recordingPath && file.lastModified().toUTC() < cutoff)
            QFile::remove(file.absoluteFilePath());
    }
}
