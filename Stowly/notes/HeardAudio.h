#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A stretch of one source's audio, mono, at the rate it was heard.
struct AudioClip {
    int sampleRate = 0;
    std::vector<float> samples;

    double seconds() const { return sampleRate > 0 ? double(samples.size()) / double(sampleRate) : 0; }

    // As it is kept in the store: a header naming the format, the rate and the count, the samples as 32-bit floats
    // (little-endian), and a checksum, so that a clip cut short or changed is told from a whole one.
    QByteArray encoded() const;
    // None when `data` is not a whole clip.
    static std::optional<AudioClip> decoded(const QByteArray& data);
};

// A file of heard audio left on the disk for the next start: its name in the audio folder, how many samples it holds
// and their checksum, so that a file cut short or changed is told from a whole one.
struct HeardAudioFile {
    QString name;
    quint64 samples = 0;
    quint32 sum = 0;

    // The file's audio; none when the file is missing, cut short or changed.
    std::optional<AudioClip> read(const QString& folder) const;
    // Whether `name` is such a file's (the files a recording leaves in its folder).
    static bool isFileName(const QString& name);
};

class AudioKeeper;

// The audio a recognition task was given, gathered while it decodes it, so that what it has not decoded yet when
// the process ends can be decoded again at the next start.
//
// It is held as the recogniser hears it: mixed down to mono as the recogniser mixes (the mean of the channels),
// converted to 16 kHz with the converter the recogniser uses for a note's speech, and rounded to 16 bits as it
// rounds. Those samples, given back at 16 kHz, are the very samples the recogniser decoded, at a sixth of the size
// of 44.1 kHz floats.
//
// With a keeper, the audio goes to a file of its own in the keeper's folder as it is heard: appending (from the audio
// thread) only mixes and queues, and the keeper's thread converts and writes, so memory holds only what it has not
// written yet. Without one, or once a write fails, the converted samples wait in memory instead. A clip let go
// without being kept takes its file with it.
class HeardAudio {
public:
    explicit HeardAudio(std::shared_ptr<AudioKeeper> keeper = nullptr);
    ~HeardAudio();
    HeardAudio(const HeardAudio&) = delete;
    HeardAudio& operator=(const HeardAudio&) = delete;

    static constexpr int keptRate = 16000;

    // Interleaved samples; a buffer in another format than the first is dropped, as the recogniser drops it.
    void append(const float* samples, qsizetype frames, int channels, int sampleRate);
    // Whether anything was appended.
    bool isEmpty() const;
    // The bytes of audio it holds in memory: what is not written yet.
    size_t heldBytes() const;
    // Everything appended so far, at keptRate, as the recogniser hears it; reads back what is in the file.
    AudioClip clip() const;
    // Converts what is still queued, ends the audio there, and leaves the file on the disk (synced) for the next
    // start: its description, or none when the audio is not all in a file (no keeper, or a write failed), and then
    // clip() has it. Nothing can be appended afterwards.
    std::optional<HeardAudioFile> keep() const;

    struct Track;

private:
    std::shared_ptr<Track> m_track;
};

// Writes heard audio to files in one folder, on a thread of its own, and syncs them about once a second, so that the
// end of the process only writes and syncs the last fraction of a second.
class AudioKeeper {
public:
    // Called on the keeper's thread, once, when a file cannot be written.
    using Failure = std::function<void(const QString& message)>;

    AudioKeeper(QString folder, Failure onFailure);
    ~AudioKeeper();
    AudioKeeper(const AudioKeeper&) = delete;
    AudioKeeper& operator=(const AudioKeeper&) = delete;

    const QString& folder() const { return m_folder; }
    // Waits until everything appended so far is written (for tests and measurement).
    void waitUntilWritten();

    struct Core;

private:
    friend class HeardAudio;
    const QString m_folder;
    std::shared_ptr<Core> m_core;
};
