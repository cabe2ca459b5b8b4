/*
 * Keeps the audio of a recording for later transcription. AudioClip encodes and decodes float
 * clips with a header and checksum, and HeardAudioFile reads back a kept 16-bit file after
 * checking its size, header and sum. Each HeardAudio owns a shared Track: append() mixes buffers
 * to mono in a queue, and the AudioKeeper's thread, woken through Core, converts the queue to
 * keptRate 16-bit samples. Those samples go into a private file, or into memory when there is no
 * folder or a write failed. clip() and keep() convert what remains themselves, and a track dropped
 * without keep() removes its file.
 */
#include "notes/HeardAudio.h"

#include "platform/PrivateFiles.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QUuid>
#include <QtEndian>

#include <samplerate.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr char magic[] = "StowlyHeardAudio";
constexpr quint32 version = 1;
// Samples checked a piece at a time: qChecksum takes a length of at most 4 GB.
constexpr qsizetype checksumPiece = 1 << 24;

// Each piece's qChecksum is folded in by multiplying the running value before adding, so the
// result depends on the order of the pieces; an empty input gives 0.
quint32 checksumOf(const char* data, qsizetype size) {
    quint32 sum = 0;
    for (qsizetype at = 0; at < size; at += checksumPiece)
        sum = sum * 65599u + qChecksum(QByteArrayView(data + at, std::min(checksumPiece, size - at)));
    return sum;
}

constexpr char fileMagic[] = "StowlyHeardPcm16";
constexpr quint32 fileVersion = 1;
// The header is the magic without its terminating NUL, then the version and the rate as 4-byte
// little-endian values; 16-bit little-endian samples follow.
constexpr qsizetype fileHeaderSize = sizeof fileMagic - 1 + 4 + 4;
const QString fileSuffix = QStringLiteral(".pcm16");
// The starting value of the FNV-1a sum, which covers only the samples and not the header.
constexpr quint32 sumStart = 2166136261u;
// How often the keeper puts what it wrote on the disk: what the end of the process still has to sync.
constexpr std::chrono::milliseconds syncInterval{1000};

// FNV-1a over the samples as they are in the file.
quint32 addToSum(quint32 sum, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        sum = (sum ^ quint8(data[i])) * 16777619u;
    return sum;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Loops over short writes and retries on EINTR. A write of zero bytes counts as a failure so the
// loop cannot spin, and errno is left from the failing call for the caller.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

QByteArray AudioClip::encoded() const {
    // The layout is magic, version, rate, sample count, the float bits in little-endian order,
    // then a checksum of the sample bytes. bit_cast keeps the bytes the same on any host byte
    // order.
    const qsizetype bytes = qsizetype(samples.size() * sizeof(float));
    QByteArray out;
    out.reserve(bytes + 64);
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData(magic, int(sizeof magic - 1));
    stream << version << qint32(sampleRate) << quint64(samples.size());
    const qsizetype start = out.size();
    out.resize(start + bytes);
    char* data = out.data() + start;
    for (size_t i = 0; i < samples.size(); ++i) {
        const quint32 bits = qToLittleEndian(std::bit_cast<quint32>(samples[i]));
        std::memcpy(data + i * sizeof bits, &bits, sizeof bits);
    }
    const quint32 sum = qToLittleEndian(checksumOf(data, bytes));
    out.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return out;
}

std::optional<AudioClip> AudioClip::decoded(const QByteArray& data) {
    constexpr qsizetype magicSize = sizeof magic - 1;
    constexpr qsizetype headerSize = magicSize + 4 + 4 + 8;
    // A header, a checksum and the right magic must all be present before any field is read.
    if (data.size() < headerSize + 4 || !data.startsWith(QByteArrayView(magic, magicSize)))
        return std::nullopt;
    // The 16 bytes after the magic hold the version (4), the rate (4) and the count (8).
    QDataStream stream(data.mid(magicSize, 16));
    stream.setByteOrder(QDataStream::LittleEndian);
    quint32 storedVersion = 0;
    qint32 rate = 0;
    quint64 count = 0;
    stream >> storedVersion >> rate >> count;
    // count is first bounded by the data size so count * sizeof(float) cannot overflow. The
    // product must then equal exactly the bytes between the header and the checksum.
    if (storedVersion != version || rate <= 0 || count > quint64(data.size()) / sizeof(float) ||
        qsizetype(count * sizeof(float)) != data.size() - headerSize - 4)
        return std::nullopt;
    const char* samples = data.constData() + headerSize;
    const qsizetype bytes = qsizetype(count * sizeof(float));
    quint32 sum = 0;
    std::memcpy(&sum, samples + bytes, sizeof sum);
    if (qFromLittleEndian(sum) != checksumOf(samples, bytes))
        return std::nullopt;
    AudioClip clip;
    clip.sampleRate = rate;
    clip.samples.resize(size_t(count));
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, samples + i * sizeof bits, sizeof bits);
        clip.samples[i] = std::bit_cast<float>(qFromLittleEndian(bits));
    }
    return clip;
}

std::optional<AudioClip> HeardAudioFile::read(const QString& folder) const {
    // Only a plain name is joined to the folder: one with the suffix, no slash and no leading dot.
    if (!isFileName(name))
        return std::nullopt;
    QFile file(QDir(folder).filePath(name));
    // The file size must be the header plus two bytes per sample before anything is read; for
    // example, 16000 samples need fileHeaderSize + 32000 bytes.
    if (samples > quint64(std::numeric_limits<qint64>::max() / 4) ||
        file.size() != fileHeaderSize + qint64(samples) * 2 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    constexpr qsizetype magicSize = sizeof fileMagic - 1;
    // Checked again on the bytes actually read, since the file can change between size() and
    // readAll().
    if (data.size() != fileHeaderSize + qsizetype(samples) * 2 ||
        !data.startsWith(QByteArrayView(fileMagic, magicSize)))
        return std::nullopt;
    const quint32 version = qFromLittleEndian<quint32>(data.constData() + magicSize);
    const quint32 rate = qFromLittleEndian<quint32>(data.constData() + magicSize + 4);
    const char* body = data.constData() + fileHeaderSize;
    // The rate must be keptRate, and the FNV-1a sum of the body must equal the one recorded when
    // the file was kept.
    if (version != fileVersion || rate != quint32(HeardAudio::keptRate) ||
        addToSum(sumStart, body, size_t(samples) * 2) != sum)
        return std::nullopt;
    AudioClip clip;
    clip.sampleRate = HeardAudio::keptRate;
    clip.samples.resize(size_t(samples));
    for (size_t i = 0; i < clip.samples.size(); ++i)
        clip.samples[i] = float(qFromLittleEndian<qint16>(body + i * 2)) / 32767.0f;
    return clip;
}

bool HeardAudioFile::isFileName(const QString& name) {
    return name.endsWith(fileSuffix) && !name.contains(u'/') && !name.startsWith(u'.');
}

// State shared by the AudioKeeper, its thread and the tracks. Tracks reach it through a weak_ptr,
// so a track that outlives the keeper notices and converts into memory itself.
struct AudioKeeper::Core {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    std::vector<std::shared_ptr<HeardAudio::Track>> tracks;
    bool due = false;
    bool quit = false;
    // Passes asked for by waitUntilWritten(), and passes done.
    quint64 asked = 0;
    quint64 done = 0;
    QString folder;
    Failure onFailure;
    bool failed = false;
    std::thread thread;

    void run();
    // Reports only the first failure. The flag is exchanged under the lock, and the callback then
    // runs outside the lock, on whichever thread failed.
    void fail(const QString& message) {
        {
            std::lock_guard lock(mutex);
            if (std::exchange(failed, true))
                return;
        }
        if (onFailure)
            onFailure(message);
    }
};

// queueMutex guards what append() fills, and workMutex guards conversion and file state. Every
// path that holds both takes workMutex first, and convert() takes queueMutex inside it.
struct HeardAudio::Track {
    std::weak_ptr<AudioKeeper::Core> core;

    // What append() has mixed down and not handed on yet.
    std::mutex queueMutex;
    std::vector<float> queued;
    int channels = 0;
    int rate = 0;
    // Set by the first accepted buffer; isEmpty() reads it.
    bool any = false;
    // Set by keep(); append() ignores buffers after it.
    bool closed = false;
    bool dropped = false;
    // Set when append() wakes the keeper and cleared when convert() takes the queue, so a batch
    // causes one wake.
    bool signalled = false;

    // Conversion and writing, by the keeper's thread or by whoever keeps the clip.
    std::mutex workMutex;
    std::vector<float> work;
    std::vector<float> resampled;
    std::vector<qint16> converted;
    SRC_STATE* converter = nullptr;
    bool ended = false;
    QString folder;
    QString name;
    int fd = -1;
    bool failed = false;
    // The number of samples in the file after its header; at two bytes each it gives the point
    // where a failed write is cut back.
    quint64 written = 0;
    quint32 sum = sumStart;
    // Converted samples that are not in the file, after those that are.
    std::vector<qint16> memory;
    std::chrono::steady_clock::time_point lastSync = std::chrono::steady_clock::now();
    bool unsynced = false;
    // Set by keep() so that letGo() leaves the file on disk.
    bool kept = false;
    bool finished = false;

    // Nothing holds the clip any more: let go, unless the keeper's thread has done that already.
    ~Track() {
        if (converter)
            src_delete(converter);
        if (!finished)
            letGo();
    }

    QString path() const { return QDir(folder).filePath(name); }

    // With workMutex held: the queued audio converted as the recogniser converts it (see PocketsphinxModel), then
    // written, or held in memory.
    void convert(bool end) {
        int rateNow = 0;
        int channelsNow = 0;
        {
            std::lock_guard lock(queueMutex);
            work.clear();
            // Swapping hands over the whole queue at once and gives queued the cleared buffer's
            // capacity, so append() rarely reallocates.
            work.swap(queued);
            signalled = false;
            rateNow = rate;
            channelsNow = channels;
        }
        // Nothing is converted after the end. An empty queue is still processed when ending, so
        // the resampler can give up its tail.
        if (ended || (work.empty() && !end) || rateNow <= 0 || channelsNow <= 0)
            return;
        const float* out = work.data();
        size_t frames = work.size();
        size_t outFrames = frames;
        if (rateNow != keptRate) {
            if (!converter) {
                int error = 0;
                converter = src_new(SRC_SINC_BEST_QUALITY, 1, &error);
                if (!converter)
                    return;
            }
            const double ratio = double(keptRate) / double(rateNow);
            // Room for the ratio plus slack. For example, a ratio of 1/3 on 4800 frames sizes the
            // buffer to 1600 + 256.
            resampled.resize(size_t(std::ceil(double(frames) * ratio)) + 256);
            SRC_DATA data{};
            data.src_ratio = ratio;
            size_t used = 0;
            outFrames = 0;
            // The converter refuses a null input even when it is given nothing but the end of it.
            static const float nothing = 0;
            const float* in = work.empty() ? &nothing : work.data();
            // Feeds the converter until all input is used. A full output buffer is doubled and the
            // loop goes on, and at the end the loop keeps calling until no more output comes.
            for (;;) {
                data.data_in = in + used;
                data.input_frames = long(frames - used);
                data.data_out = resampled.data() + outFrames;
                data.output_frames = long(resampled.size() - outFrames);
                data.end_of_input = end ? 1 : 0;
                // An error stops the conversion with whatever was produced so far.
                if (src_process(converter, &data) != 0)
                    break;
                used += size_t(data.input_frames_used);
                outFrames += size_t(data.output_frames_gen);
                if (outFrames == resampled.size())
                    resampled.resize(resampled.size() * 2);
                else if (used >= frames && (!end || data.output_frames_gen == 0))
                    break;
            }
            out = resampled.data();
        }
        // Once ended is true, every later convert() returns at once.
        ended = end;
        converted.resize(outFrames);
        for (size_t i = 0; i < outFrames; ++i)
            converted[i] = qToLittleEndian(qint16(std::lrint(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f)));
        hold();
    }

    // With workMutex held: the converted samples into the file, or into memory when there is none.
    void hold() {
        if (converted.empty())
            return;
        // The file is written only while memory is empty. Once anything went to memory everything
        // after goes there too, which keeps the samples in order.
        if (!folder.isEmpty() && !failed && memory.empty()) {
            QString problem;
            if (fd < 0)
                problem = open();
            const char* bytes = reinterpret_cast<const char*>(converted.data());
            const size_t size = converted.size() * sizeof(qint16);
            if (problem.isEmpty() && !writeAll(fd, bytes, size)) {
                problem = errorText(errno);
                // What went in of this write is not counted: the file ends where the last whole write ended.
                if (::ftruncate(fd, off_t(fileHeaderSize + qint64(written) * 2)) != 0)
                    problem = errorText(errno);
            }
            if (problem.isEmpty()) {
                written += converted.size();
                sum = addToSum(sum, bytes, size);
                unsynced = true;
                return;
            }
            // failed stays set, so this track never tries the file again and holds the rest in
            // memory.
            failed = true;
            if (const auto keeper = core.lock()) {
                keeper->fail(
                    QStringLiteral("Stowly can\u2019t write the audio of this recording to \u201c%1\u201d (%2). "
                                   "The recording goes on; its audio waits in memory until it is "
                                   "transcribed.")
                        .arg(QDir::toNativeSeparators(folder), problem));
            }
        }
        memory.insert(memory.end(), converted.begin(), converted.end());
    }

    // The file, with its header; the reason when it cannot be made.
    QString open() {
        QString problem;
        if (!platform::makePrivateFolder(folder, &problem))
            return problem;
        // A fresh random name, opened with O_EXCL so no existing file is reused, and mode 0600.
        name = QUuid::createUuid().toString(QUuid::WithoutBraces) + fileSuffix;
        fd = ::open(QFile::encodeName(path()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errorText(errno);
        QByteArray header(fileMagic, sizeof fileMagic - 1);
        const quint32 version = qToLittleEndian(fileVersion);
        const quint32 rateLe = qToLittleEndian(quint32(keptRate));
        header.append(reinterpret_cast<const char*>(&version), 4);
        header.append(reinterpret_cast<const char*>(&rateLe), 4);
        if (!writeAll(fd, header.constData(), size_t(header.size())))
            return errorText(errno);
        return {};
    }

    // With workMutex held.
    void syncIfDue() {
        const auto now = std::chrono::steady_clock::now();
        // At most one fdatasync per syncInterval, and only after new writes.
        if (fd < 0 || !unsynced || now - lastSync < syncInterval)
            return;
        ::fdatasync(fd);
        unsynced = false;
        lastSync = now;
    }

    // With workMutex held: a clip let go takes its file with it, unless it was kept.
    void letGo() {
        // Runs at most once in practice, because the callers check finished before calling it.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!kept && !name.isEmpty())
            QFile::remove(path());
        memory.clear();
        memory.shrink_to_fit();
        finished = true;
    }
};

void AudioKeeper::Core::run() {
    std::unique_lock lock(mutex);
    while (!quit) {
        wake.wait(lock, [this] { return due || quit; });
        due = false;
        // The pass number is read before the work starts, so a waiter that asked after this point
        // is not released by this pass.
        const quint64 pass = asked;
        // The list is copied so the keeper's lock is free while tracks convert; a track added
        // meanwhile waits for the next pass.
        const auto held = tracks;
        lock.unlock();
        for (const auto& track : held) {
            std::lock_guard work(track->workMutex);
            bool dropped = false;
            {
                std::lock_guard queue(track->queueMutex);
                dropped = track->dropped;
            }
            if (track->finished)
                continue;
            track->convert(false);
            // A dropped track has its remaining queue converted first and is then let go.
            if (dropped)
                track->letGo();
            else
                track->syncIfDue();
        }
        lock.lock();
        // Tracks that were let go leave the shared list here, under the lock.
        std::erase_if(tracks, [](const auto& track) { return track->finished; });
        done = pass;
        written.notify_all();
    }
}

AudioKeeper::AudioKeeper(QString folder, Failure onFailure)
    : m_folder(std::move(folder)), m_core(std::make_shared<Core>()) {
    m_core->folder = m_folder;
    m_core->onFailure = std::move(onFailure);
    m_core->thread = std::thread([core = m_core.get()] { core->run(); });
}

AudioKeeper::~AudioKeeper() {
    {
        std::lock_guard lock(m_core->mutex);
        // After quit is set, run() leaves its loop and the predicate in waitUntilWritten()
        // releases any waiters.
        m_core->quit = true;
    }
    m_core->wake.notify_all();
    m_core->thread.join();
}

void AudioKeeper::waitUntilWritten() {
    std::unique_lock lock(m_core->mutex);
    // Each call takes a new pass number and returns once a pass that read at least that number has
    // finished, or on quit.
    const quint64 pass = ++m_core->asked;
    m_core->due = true;
    m_core->wake.notify_all();
    m_core->written.wait(lock, [&] { return m_core->done >= pass || m_core->quit; });
}

HeardAudio::HeardAudio(std::shared_ptr<AudioKeeper> keeper) : m_track(std::make_shared<Track>()) {
    // Without a keeper the track has no core and no folder, so append() converts into memory
    // itself.
    if (!keeper)
        return;
    m_track->core = keeper->m_core;
    m_track->folder = keeper->folder();
    std::lock_guard lock(keeper->m_core->mutex);
    keeper->m_core->tracks.push_back(m_track);
}

HeardAudio::~HeardAudio() {
    {
        std::lock_guard lock(m_track->queueMutex);
        m_track->dropped = true;
    }
    // While the keeper lives, its thread converts what is left and lets the track go; otherwise
    // that happens here.
    if (const auto core = m_track->core.lock()) {
        {
            std::lock_guard lock(core->mutex);
            core->due = true;
        }
        core->wake.notify_all();
        return;
    }
    std::lock_guard work(m_track->workMutex);
    m_track->letGo();
}

void HeardAudio::append(const float* samples, qsizetype frames, int channels, int sampleRate) {
    if (!samples || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    Track& t = *m_track;
    bool signal = false;
    {
        std::lock_guard lock(t.queueMutex);
        if (t.closed)
            return;
        // The first buffer fixes the channel count and the rate; later buffers in another format
        // are ignored.
        if (t.channels == 0) {
            t.channels = channels;
            t.rate = sampleRate;
        } else if (t.channels != channels || t.rate != sampleRate) {
            return;
        }
        t.any = true;
        // The same sum in the same order as the recogniser's mix-down, so the clip's samples are its samples.
        for (qsizetype f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += samples[f * channels + c];
            t.queued.push_back(sum / float(channels));
        }
        // The keeper's thread is woken about ten times a second, not for every buffer.
        if (!t.signalled && t.queued.size() >= size_t(sampleRate / 10))
            signal = t.signalled = true;
    }
    if (!signal)
        return;
    if (const auto core = t.core.lock()) {
        {
            std::lock_guard lock(core->mutex);
            core->due = true;
        }
        core->wake.notify_all();
    } else {
        // Nobody writes it: converted now, into memory.
        std::lock_guard work(t.workMutex);
        t.convert(false);
    }
}

bool HeardAudio::isEmpty() const {
    std::lock_guard lock(m_track->queueMutex);
    return !m_track->any;
}

size_t HeardAudio::heldBytes() const {
    size_t bytes = 0;
    {
        std::lock_guard lock(m_track->queueMutex);
        bytes += m_track->queued.size() * sizeof(float);
    }
    std::lock_guard work(m_track->workMutex);
    return bytes + m_track->memory.size() * sizeof(qint16);
}

AudioClip HeardAudio::clip() const {
    Track& t = *m_track;
    std::lock_guard work(t.workMutex);
    // Converting first makes the clip include everything appended so far. The file part is read
    // before memory, matching the order hold() keeps.
    t.convert(false);
    AudioClip clip;
    clip.sampleRate = keptRate;
    clip.samples.reserve(size_t(t.written) + t.memory.size());
    if (t.written > 0) {
        QFile file(t.path());
        if (file.open(QIODevice::ReadOnly) && file.seek(fileHeaderSize)) {
            const QByteArray data = file.read(qint64(t.written) * 2);
            // The i + 1 bound skips an odd trailing byte.
            for (qsizetype i = 0; i + 1 < data.size(); i += 2)
                clip.samples.push_back(float(qFromLittleEndian<qint16>(data.constData() + i)) / 32767.0f);
        }
    }
    for (const qint16 sample : t.memory)
        clip.samples.push_back(float(qFromLittleEndian(sample)) / 32767.0f);
    return clip;
}

std::optional<HeardAudioFile> HeardAudio::keep() const {
    Track& t = *m_track;
    std::lock_guard work(t.workMutex);
    {
        std::lock_guard lock(t.queueMutex);
        // closed is set before the final conversion, so no buffer can slip in after the end.
        t.closed = true;
    }
    t.convert(true);
    // A file is handed back only when every sample reached it.
    if (t.fd < 0 || t.failed || !t.memory.empty())
        return std::nullopt;
    if (::fdatasync(t.fd) != 0)
        return std::nullopt;
    // The file's name in its folder is on the disk too.
    const int folder = ::open(QFile::encodeName(t.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // Marked kept so that letGo() no longer removes the file.
    t.kept = true;
    return HeardAudioFile{t.name, t.written, t.sum};
}
