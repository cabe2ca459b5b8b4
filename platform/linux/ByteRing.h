#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform::linux_ {

// Bytes handed from one producing thread to one consuming thread without a lock: the producer (an audio callback)
// never waits and allocates nothing. What does not fit is refused whole, so the consumer never sees part of a push.
class ByteRing {
public:
    explicit ByteRing(size_t capacity) : m_data(capacity) {}

    size_t capacity() const { return m_data.size(); }

    // Producer: appends all `size` bytes, or nothing (answering false) when there is no room for them.
    bool push(const void* bytes, size_t size) {
        if (size == 0)
            return true;
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        if (size > capacity() - (tail - head))
            return false;
        const size_t at = tail % capacity();
        const size_t first = std::min(size, capacity() - at);
        const auto* from = static_cast<const unsigned char*>(bytes);
        std::memcpy(m_data.data() + at, from, first);
        std::memcpy(m_data.data(), from + first, size - first);
        m_tail.store(tail + size, std::memory_order_release);
        return true;
    }

    // Consumer: moves up to `size` of the oldest bytes to `out`; answers how many.
    size_t pop(void* out, size_t size) {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t tail = m_tail.load(std::memory_order_acquire);
        const size_t n = std::min(size, tail - head);
        if (n == 0 || capacity() == 0)
            return 0;
        const size_t at = head % capacity();
        const size_t first = std::min(n, capacity() - at);
        auto* to = static_cast<unsigned char*>(out);
        std::memcpy(to, m_data.data() + at, first);
        std::memcpy(to + first, m_data.data(), n - first);
        m_head.store(head + n, std::memory_order_release);
        return n;
    }

private:
    std::vector<unsigned char> m_data;
    // Counters of all bytes ever pushed and popped; each on a cache line of its own, written by one side only.
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
};

} // namespace platform::linux_
