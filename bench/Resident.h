#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

// The resident set as the kernel counts it, with whatever the allocator keeps cached from freed memory: what a user
// sees.
inline double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The highest resident figure, sampled on a thread of its own every `interval`.
class PeakSampler {
public:
    explicit PeakSampler(std::chrono::milliseconds interval = std::chrono::milliseconds(1))
        : m_thread([this, interval] {
              while (!m_done.load()) {
                  const double now = residentMegabytes();
                  double peak = m_peak.load();
                  while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
                  }
                  std::this_thread::sleep_for(interval);
              }
          }) {}
    ~PeakSampler() { stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    double stop() {
        m_done.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_peak.load();
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};
