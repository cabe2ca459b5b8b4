#include "platform/LargeText.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {

// Below this a block's pages are few enough that faulting them in one by one costs little.
constexpr qsizetype largeBytes = qsizetype(1) << 20;

} // namespace

void reserveLargeText(QString& text, qsizetype units) {
    text.reserve(units);
    const qsizetype bytes = units * qsizetype(sizeof(QChar));
    if (bytes < largeBytes || !text.isDetached())
        return;
#if defined(__linux__)
    // Only the whole pages inside the block are advised; a hint the kernel does not know is ignored.
    constexpr std::uintptr_t page = 4096;
    const auto start = (reinterpret_cast<std::uintptr_t>(text.constData()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(text.constData()) + std::uintptr_t(bytes)) & ~(page - 1);
    if (end <= start)
        return;
    void* const from = reinterpret_cast<void*>(start);
    // MADV_POPULATE_WRITE (Linux 5.14): every page is made present and writable in this one call. Huge pages are
    // not asked for: on a machine whose memory is in pieces the kernel compacts it first, which cost more than
    // the faults.
    constexpr int populateWrite = 23;
    madvise(from, end - start, populateWrite);
#endif
}

} // namespace platform
