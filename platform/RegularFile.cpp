#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A file whose reads fail once it is told to stop.
class StoppableFile final : public QFile {
public:
    explicit StoppableFile(std::shared_ptr<const std::atomic_bool> stop) : m_stop(std::move(stop)) {}

protected:
    qint64 readData(char* data, qint64 maximum) override {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            return -1;
        return QFile::readData(data, maximum);
    }

private:
    std::shared_ptr<const std::atomic_bool> m_stop;
};

} // namespace

RegularFile::RegularFile(RegularFile&& other) noexcept : m_descriptor(other.m_descriptor), m_size(other.m_size) {
    other.m_descriptor = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = other.m_descriptor;
        m_size = other.m_size;
        other.m_descriptor = -1;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool RegularFile::isRegular(const QString& path) {
    struct stat attributes;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &attributes) == 0 &&
           S_ISREG(attributes.st_mode);
}

RegularFile RegularFile::open(const QString& path) {
    // Opening a device can act on it (a tape rewinds, a modem line rises) even when nothing is read: anything but
    // a regular file is not opened at all.
    if (!isRegular(path))
        return {};
    // Should the name have been given to a pipe meanwhile, the open still returns at once.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat attributes;
    if (::fstat(descriptor, &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
        ::close(descriptor);
        return {};
    }
    return RegularFile(descriptor, qint64(attributes.st_size));
}

QByteArray RegularFile::readHead(qint64 maximum) {
    if (m_descriptor < 0 || maximum <= 0)
        return {};
    QByteArray head(qsizetype(maximum), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < maximum) {
        const ssize_t got = ::pread(m_descriptor, head.data() + filled, size_t(maximum - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    head.truncate(qsizetype(filled));
    return head;
}

std::unique_ptr<QIODevice> RegularFile::takeDevice(std::shared_ptr<const std::atomic_bool> stop) {
    if (m_descriptor < 0)
        return nullptr;
    auto file = std::make_unique<StoppableFile>(std::move(stop));
    if (!file->open(m_descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return nullptr;
    }
    m_descriptor = -1;
    return file;
}

} // namespace platform
