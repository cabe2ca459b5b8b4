#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QIODevice;

namespace platform {

// A file that merely turned up somewhere (in a watched folder, in a drop) can be anything: a named pipe, whose
// opening waits for a writer for good, a device, a socket. Everything Stowly reads from such a file is opened
// here: only a regular file, or a link to one, is opened at all, and never in a way that waits.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The file at `path` opened for reading when it is a regular file; a closed one otherwise, and then nothing
    // was opened. The type is checked before opening and again on what was opened, so a file swapped for a pipe
    // in between is refused too.
    static RegularFile open(const QString& path);
    // Whether `path` names a regular file (a link to one counts). Opens nothing.
    static bool isRegular(const QString& path);

    bool isOpen() const { return m_descriptor >= 0; }
    // The size when it was opened.
    qint64 size() const { return m_size; }
    // Up to `maximum` bytes from the start of the file; empty when it cannot be read.
    QByteArray readHead(qint64 maximum);
    // A device over the file for readers that take one (image readers); it owns the descriptor from then on and
    // this file is closed. Once `stop` turns true every read of the device fails, so a
    // long decoding can be cut short from another thread. Nothing when the file is not open.
    std::unique_ptr<QIODevice> takeDevice(std::shared_ptr<const std::atomic_bool> stop = {});

private:
    explicit RegularFile(int descriptor, qint64 size) : m_descriptor(descriptor), m_size(size) {}

    int m_descriptor = -1;
    qint64 m_size = 0;
};

} // namespace platform
